#pragma once

// The fixture of the page tests: a context on a fake interface whose
// profile the test may change, and the modal holder a program puts its pages
// in, so that alerts show.

#include "common/gui/windows/AlertWindow.h"
#include "tests/analysis/app/ProgramTestSupport.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <cstdlib>
#include <set>

namespace Zo::Testing
{
struct PageRig : ::testing::Test
{
    std::shared_ptr<FakeDeviceProfile> profile = std::make_shared<FakeDeviceProfile>();
    std::unique_ptr<Zo::Products::Qel3::Analysis::AnalysisContext> context;
    Zo::Pim::ModalHolder holder;

    void SetUp() override
    {
        // Every page starts from the keys' defaults, not from what an earlier
        // test left in the settings.
        Zo::Products::Qel3::Common::ProductContext::makeSettingsOptions ("Qel3 Analysis").getDefaultFile().deleteFile();
        Zo::Products::Qel3::Analysis::Engine::DeviceBackend backend;
        backend.customType = std::make_unique<FakeAudioDeviceType> (profile);
        context = std::make_unique<Zo::Products::Qel3::Analysis::AnalysisContext> (std::move (backend));
        holder.setBounds (0, 0, 1140, 700);
    }

    template <typename Page>
    std::unique_ptr<Page> show()
    {
        auto page = std::make_unique<Page> (*context);
        page->setBounds (0, 0, 1140, 700);
        holder.addAndMakeVisible (*page);
        drain();
        return page;
    }

    void set (const juce::Identifier& key, const juce::var& value)
    {
        context->getRootNode().setProperty (key, value);
        drain();
    }
    juce::var get (const juce::Identifier& key) { return context->getRootNode().getProperty (key); }
    void drain() { context->getUpdateQueue().processAll(); }

    int numAlerts()
    {
        int n = 0;
        for (auto* child : holder.getChildren())
            n += dynamic_cast<Zo::Products::Qel3::Common::Components::AlertWindow*> (child) != nullptr ? 1 : 0;
        return n;
    }

    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        const auto file = Zo::Testing::getTestHome().getChildFile ("Calibrations").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};
/** The component as it paints itself; also kept as "<name>.png" in
    QEL_SCREENSHOT_DIR when that is set, for a person to look at. */
inline juce::Image keepPicture (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    if (const auto* folder = std::getenv ("QEL_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
    {
        juce::FileOutputStream out (juce::File (folder).getChildFile (name + ".png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return image;
}

/** How many colours a grid of every `step`-th pixel of the area holds: a
    drawing has many, an empty place one or two. */
inline std::size_t distinctColours (const juce::Image& image, juce::Rectangle<int> area, int step = 3)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += step)
        for (int x = area.getX(); x < area.getRight(); x += step)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size();
}
} // namespace Zo::Testing

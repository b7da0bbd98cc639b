#include "tests/support/MessageThread.h"
#include "tests/toolkit/layout/GalleryFixture.h"
#include "toolkit/widgets/buttons/MultipleStatesButton.h"
#include "toolkit/widgets/meters/AnalogMeter.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/meters/LedMeterPeak.h"
#include "toolkit/widgets/meters/MeterPeak.h"

using namespace Zo::Testing::Layout;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Gallery = LayoutTest;

struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1b1b1b)); }
};

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

juce::File outputFile (const char* name)
{
    return juce::File (QEL_LAYOUT_TEST_OUTPUT).getChildFile (name);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// The top-level window that is not the given one: the open pop-up menu.
juce::Component* findOtherWindow (juce::Component& mine)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &mine && c->isVisible())
            return c;
    return nullptr;
}
} // namespace

// Builds the gallery panel in a real window, with one element of every
// type, opens the styled combo box's pop-up and writes the picture of both
// into the build folder (Gallery.png) for a person to look at.
TEST_F (Gallery, EveryElementTypeInAWindow)
{
    Interface::installCustomFactory (makeGalleryFactory());
    GalleryFixture fixture;

    Backdrop window;
    window.setOpaque (true);
    const auto tree = parsePanel (GalleryFixture::panelText());
    Interface::Builder builder (&window, tree);
    fixture.resources.configure (builder);
    builder.build();
    ASSERT_EQ (window.getBounds().getWidth(), 1140);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    pump (100);

    // Every element of the panel made a widget, each shown where the
    // panel put it.
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto id = tree.getChild (i)["Id"].toString();
        auto* c = builder.getComponent (id);
        if (c == nullptr)
        {
            ADD_FAILURE() << "no widget for " << id;
            continue;
        }
        EXPECT_TRUE (c->isVisible()) << id;
        EXPECT_EQ (c->getX(), (int) tree.getChild (i)["X"]) << id;
    }

    if (auto* combo = dynamic_cast<juce::ComboBox*> (builder.getComponent ("ComboBox")))
        combo->setSelectedId (2, juce::dontSendNotification);
    if (auto* slider = dynamic_cast<juce::Slider*> (builder.getComponent ("Slider")))
        slider->setValue (3.5);
    // Values that show what each control and meter draws.
    for (const char* id : { "PimKnob", "PimSlider", "PimLambdaSlider" })
        if (auto* s = dynamic_cast<juce::Slider*> (builder.getComponent (id)))
            s->setValue (s->proportionOfLengthToValue (0.6));
    if (auto* m = dynamic_cast<Zo::Pim::AnalogMeter*> (builder.getComponent ("PimAnalogMeter")))
        m->setValueImmediately (0.6f);
    if (auto* m = dynamic_cast<Zo::Pim::MeterPeak*> (builder.getComponent ("PimMeterPeak")))
        m->setValue (0.7f);
    if (auto* m = dynamic_cast<Zo::Pim::LambdaMeter*> (builder.getComponent ("PimLambdaMeter")))
        m->setValue (0.6f);
    if (auto* m = dynamic_cast<Zo::Pim::LedMeterPeak*> (builder.getComponent ("PimLedMeterPeak")))
        m->setLevel (0.75f);
    if (auto* b = dynamic_cast<Zo::Pim::MultipleStatesImageButton*> (builder.getComponent ("PimMultipleStatesImageButton")))
        b->setState (1);
    auto* styled = dynamic_cast<juce::ComboBox*> (builder.getComponent ("PimComboBox"));
    ASSERT_NE (styled, nullptr);
    styled->setSelectedId (2, juce::dontSendNotification);
    pump (50);

    auto picture = window.createComponentSnapshot (window.getLocalBounds());

    // The open pop-up, drawn into the picture where it shows on screen.
    // Snapshot at once: on a bare X server nothing holds the keyboard
    // focus, and JUCE closes a pop-up as soon as it notices that.
    styled->showPopup();
    auto* popup = findOtherWindow (window);
    ASSERT_NE (popup, nullptr);
    EXPECT_GE (popup->getWidth(), styled->getWidth());
    {
        juce::Graphics g (picture);
        const auto at = popup->getScreenPosition() - window.getScreenPosition();
        g.drawImageAt (popup->createComponentSnapshot (popup->getLocalBounds()), at.x, at.y);
    }
    styled->hidePopup();
    pump (50);

    writePng (picture, outputFile ("Gallery.png"));
    window.removeFromDesktop();
}

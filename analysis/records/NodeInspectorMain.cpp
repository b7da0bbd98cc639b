// qel_node_inspector: a developer's way into the node inspector, which the
// measurement program builds but never opens. It shows a fresh root node of
// the measurement program ("Qel3AnalysisNode"), or with --correction one of
// the plug-in ("Qel3CorrectionNode"), in a DebugNodeWindow; closing the
// window quits.

#include "analysis/engine/AnalysisSchema.h"
#include "analysis/records/DebugNodeWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionSchema.h"
#include "toolkit/core/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace Zo::Products::Qel3;

/** The products' dark look with their font, Roboto from the resource pack
    when the pack can be found; the system's sans-serif otherwise. */
class InspectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InspectorLookAndFeel()
    {
        Zo::Pim::Resources::Ptr pack (new Zo::Pim::Resources());
        pack->addLocation (Common::getResourcePackFile());
        roboto = loadTypeface (*pack, "Fonts/Roboto/Roboto-Regular.ttf");
        robotoBold = loadTypeface (*pack, "Fonts/Roboto/Roboto-Bold.ttf");

        const juce::Colour panel (30, 30, 30), widget (42, 42, 42), bar (50, 50, 50), outline (60, 60, 60),
            orange (242, 101, 34), grey (179, 179, 179);
        // The file dialogs and menus take these: the products' dark panels,
        // grey text and orange highlights.
        setColourScheme ({ panel, widget, bar, outline, grey, orange, juce::Colours::black, orange, grey });
        setColour (juce::PopupMenu::backgroundColourId, bar);
        setColour (juce::PopupMenu::textColourId, grey);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, orange);
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
        setColour (juce::ScrollBar::thumbColourId, grey.withAlpha (0.6f));
        setColour (juce::ResizableWindow::backgroundColourId, panel);
        setColour (juce::TextButton::buttonColourId, bar);
        setColour (juce::TextButton::textColourOffId, grey);
        setColour (juce::DocumentWindow::textColourId, grey);
    }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            if (auto typeface = font.isBold() && robotoBold != nullptr ? robotoBold : roboto)
                return typeface;
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

private:
    static juce::Typeface::Ptr loadTypeface (const Zo::Pim::Resources& pack, const juce::String& name)
    {
        juce::MemoryBlock data;
        if (auto stream = pack.createInputStream (name); stream != nullptr && stream->readIntoMemoryBlock (data) > 0)
            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        return nullptr;
    }

    juce::Typeface::Ptr roboto, robotoBold;
};

class NodeInspectorApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Qel 3 Node Inspector"; }
    const juce::String getApplicationVersion() override { return "3.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        Common::State::Node node;
        if (commandLine.contains ("--correction"))
        {
            Correction::Engine::registerCorrectionNodeType();
            node = Common::State::Node (Common::State::CorrectionIds::Qel3CorrectionNode);
        }
        else
        {
            Analysis::Engine::registerAnalysisNodeType();
            node = Common::State::Node (Analysis::Engine::getAnalysisNodeType());
        }

        window = std::make_unique<Common::State::DebugNodeWindow> ("Node inspector - " + node.getType().toString(), node);
        window->setCloseCallback ([] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); });
        window->setVisible (true);
    }

    void shutdown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

private:
    InspectorLookAndFeel lookAndFeel;
    std::unique_ptr<Common::State::DebugNodeWindow> window;
};
} // namespace

START_JUCE_APPLICATION (NodeInspectorApplication)

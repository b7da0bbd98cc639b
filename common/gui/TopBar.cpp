/*
 * Builds the bar from a panel, attaches click functions to the buttons found in it by id, and lays
 * its owner's tab buttons out in a row. If no panel can be built the constructor stops early, yet
 * the bar still paints itself and accepts tabs. Tabs are owned by a map for lookup by id, while a
 * vector of plain pointers keeps the order in which resized places them. Windows opened here pass
 * to a parent component if one takes them, and the manual opens in a separate process.
 */
#include "common/gui/TopBar.h"
#include "common/gui/windows/GeneralSettingsTab.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "toolkit/core/RegularFile.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Products::Qel3::Common::Components
{
juce::StringArray makeOpenDocumentCommand (const juce::String& path)
{
    // JUCE's startAsProcess hands the path to /bin/sh inside double quotes,
    // where $(...) still runs, and starts executable files themselves; a
    // manual path from the machine's settings gets neither.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! Pim::isRegularFile (juce::File (path)))
        return {};
    // Two elements, so a file called "My Manual.pdf" stays one argument and needs no quoting.
    return { "xdg-open", path };
}

TopBar::TopBar (ProductContext& productContext, State::ValueTreeWidgetController* widgetController)
    : context (productContext),
      controller (widgetController)
{
    const auto panel = juce::JUCEApplicationBase::isStandaloneApp() ? "TopBar.xml" : "TopBarPlugin.xml";
    builder = context.createPanelBuilder (this, panel);
    if (builder == nullptr)
        return;
    builder->build();

    // The cast also serves as a check: a component of another type under this id is left without a
    // click function.
    if (auto* info = dynamic_cast<Pim::LambdaButton*> (builder->getComponent ("InfoButton")))
        info->setClickFunction ([this] (Pim::LambdaButton*) { showInfoPanel(); });

    if (builder->contains ("SettingsButton"))
        if (auto* settings = dynamic_cast<Pim::LambdaButton*> (builder->getComponent ("SettingsButton")))
        {
            // The settings window sets the interface brightness of the
            // controller's node; a node without that key (the measurement
            // program's) has nothing for it to set, so the gear is not offered.
            if (controller == nullptr || ! controller->getNode().hasDefinition (State::CorrectionIds::GammaCorrection))
                settings->setVisible (false);
            else
                settings->setClickFunction ([this] (Pim::LambdaButton*) {
                    // Allocated with new because it must outlive this click once a parent has
                    // taken it; the test after showing tells whether one did.
                    auto* window = new GeneralSettingsTab (context, controller);
                    window->showModalWindow (this, true);
                    // Without a holder above the bar nobody owns the window.
                    if (window->getParentComponent() == nullptr)
                        delete window;
                });
        }

    if (auto* help = dynamic_cast<Pim::LambdaButton*> (builder->getComponent ("HelpButton")))
        help->setClickFunction ([this] (Pim::LambdaButton*) { openUserManual(); });
}

TopBar::~TopBar()
{
    // The plain pointers go before the buttons they point to.
    tabOrder.clear();
    tabButtons.clear();
    builder.reset();
}

void TopBar::openUserManual()
{
    const auto command = makeOpenDocumentCommand (getUserManualPath());
    if (command.isEmpty())
        return;
    // A finished viewer launcher is reaped here; a running one is let go.
    auto viewer = std::make_unique<juce::ChildProcess>();
    // Flags of 0 ask for neither the viewer's output nor its errors. The member is replaced only
    // after a successful start, so a failed one leaves the earlier viewer's handle in place.
    if (viewer->start (command, 0))
        manualViewer = std::move (viewer);
}

Pim::LambdaButton* TopBar::addTabButton (const juce::Identifier& id, const juce::String& text)
{
    auto button = std::make_unique<Pim::LambdaButton> (juce::String());
    button->setClickingTogglesState (false);
    button->setButtonText (text);
    // Capturing this is sound because the bar owns the button. The toggle state is read at each
    // repaint, so a change made by the owner's binding shows without further wiring; an unlit tab
    // fills nothing and lets the bar's own colour through.
    button->setPaintFunction ([this] (Pim::LambdaButton* b, juce::Graphics& g) {
        const auto on = b->getToggleState();
        if (on)
        {
            g.setColour (juce::Colour (42, 42, 42));
            g.fillRect (b->getLocalBounds());
        }
        g.setColour (on ? juce::Colour (242, 101, 34) : juce::Colour (179, 179, 179));
        g.setFont (context.getRegularFont().withHeight (14.0f));
        g.drawText (b->getButtonText(), b->getLocalBounds(), juce::Justification::centred, true);
    });

    // Taken before the move below, which leaves button null.
    auto* raw = button.get();
    addAndMakeVisible (raw);
    // Puts the tab above the panel's components without giving it the keyboard focus.
    raw->toFront (false);
    tabOrder.push_back (raw);
    tabButtons[id] = std::move (button);
    // Adding a child does not lay out the bar, so the new tab would otherwise keep empty bounds
    // until the next resize.
    resized();
    return raw;
}

Pim::LambdaButton* TopBar::getTabButton (const juce::Identifier& id) const
{
    const auto found = tabButtons.find (id);
    return found != tabButtons.end() ? found->second.get() : nullptr;
}

void TopBar::showInfoPanel()
{
    auto* window = new GenericAlertWindow (context, "InfoPanel.xml");
    if (auto* panel = window->getBuilder())
    {
        // The ids must match the panel's letter for letter, including the space in the second.
        const std::pair<const char*, const char*> texts[] = { { "VersionNumberLabel", version },
                                                              { "NVersion Label", buildTag },
                                                              { "BuildDateLabel", buildDate } };
        for (const auto& [id, text] : texts)
            if (auto* label = dynamic_cast<juce::Label*> (panel->getComponent (id)))
                label->setText (text, juce::dontSendNotification);
    }
    window->showModalWindow (this, true);
    // The same ownership rule as for the settings window: with no parent, it is deleted here.
    if (window->getParentComponent() == nullptr)
        delete window;
}

void TopBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (50, 50, 50));
}

void TopBar::resized()
{
    // The third tab, index 2, starts at x = 200. The width is fixed, so tabs do not shrink when
    // the bar is narrow.
    for (size_t i = 0; i < tabOrder.size(); ++i)
        tabOrder[i]->setBounds ((int) i * 100, 0, 100, getHeight());
}
} // namespace Zo::Products::Qel3::Common::Components

#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/state/ProductContext.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Common::Components
{
/** The 45-pixel strip along the top of both products' windows: the pack's
    panel ("TopBarPlugin.xml" in a plug-in, "TopBar.xml" in the standalone
    program) with its info, settings and help buttons, and a row of tab
    buttons its owner adds and binds. Message thread only. */
class TopBar : public juce::Component
{
public:
    TopBar (ProductContext& context, State::ValueTreeWidgetController* controller);
    ~TopBar() override;

    /** A tab at (index x 100, 0, 100, height); a click does not toggle it,
        the owner's binding lights it. */
    Pim::LambdaButton* addTabButton (const juce::Identifier& id, const juce::String& text);
    Pim::LambdaButton* getTabButton (const juce::Identifier& id) const;

    /** Opens the info panel with the version and build of this release. */
    void showInfoPanel();

    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr const char* version = "3.1.0";
    static constexpr const char* buildTag = " (22K24)";
    static constexpr const char* buildDate = "Nov 24 2022 14:24:00";

private:
    void openUserManual();

    ProductContext& context;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    State::ValueTreeWidgetController* controller;
    std::unordered_map<juce::Identifier, std::unique_ptr<Pim::LambdaButton>, State::IdentifierHash> tabButtons;
    std::vector<Pim::LambdaButton*> tabOrder;
    std::unique_ptr<juce::ChildProcess> manualViewer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

/** The command that opens a document with the desktop's default program:
    xdg-open with the path as its one argument, never through a shell; empty
    unless the path names an existing regular file. */
juce::StringArray makeOpenDocumentCommand (const juce::String& path);
} // namespace Zo::Products::Qel3::Common::Components

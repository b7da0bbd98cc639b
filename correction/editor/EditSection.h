#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Correction::Engine
{
class CorrectionContext;
}

namespace Zo::Products::Qel3::Correction::Components
{

/** The strip under the top bar in the edit view: the corrected frequency
    range, shared or separate left and right filters, the smoothing, and the
    user's target curves (choose one, store the current settings into it, or
    return the settings to their defaults). Everything it shows comes from
    "EditSection.xml"; missing widgets are skipped.

    Built while the editor is registered with the context, whose update
    queue the bindings run on. Message thread only. */
class EditSection : public juce::Component
{
public:
    explicit EditSection (Engine::CorrectionContext& context);
    ~EditSection() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    /** Stores the preset-scope settings into the file of the custom target
        `Target` names; nothing for "Flat" or any other text. */
    void saveCustomTarget();

    /** Null when the pack has no panel. */
    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    Pim::LambdaButton& getTargetOverlay() noexcept { return targetOverlay; }

private:
    Engine::CorrectionContext& context;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    std::unique_ptr<Common::State::ValueTreeWidgetController> controller;
    Pim::LambdaButton targetOverlay { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditSection)
};

} // namespace Zo::Products::Qel3::Correction::Components

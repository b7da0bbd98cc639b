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

/** The strip under the top bar in the play view: the virtual playback
    device, the measurement and the target curve to correct with, and the
    four toggles of the measured and predicted curves. Everything it shows
    comes from "PlaySection.xml"; missing widgets are skipped.

    The measurement and target lists change while the editor is open (files
    saved by the measurement program, target curves saved in the edit view),
    so an invisible button over each of the two combos refills it before
    every pop-up.

    Built while the editor is registered with the context, whose update
    queue the bindings run on. Message thread only. */
class PlaySection : public juce::Component
{
public:
    explicit PlaySection (Engine::CorrectionContext& context);
    ~PlaySection() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    /** Null when the pack has no panel. */
    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    Pim::LambdaButton& getMeasurementOverlay() noexcept { return measurementOverlay; }
    Pim::LambdaButton& getTargetOverlay() noexcept { return targetOverlay; }

private:
    Engine::CorrectionContext& context;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    std::unique_ptr<Common::State::ValueTreeWidgetController> controller;
    Pim::LambdaButton measurementOverlay { {} };
    Pim::LambdaButton targetOverlay { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaySection)
};

} // namespace Zo::Products::Qel3::Correction::Components

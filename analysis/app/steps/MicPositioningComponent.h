#pragma once

#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "common/state/UpdateFunction.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "MicPositioning": where and how to hold the chosen microphone,
    upright for the house condensers, level for the others, beside the room
    drawing of the microphone's place. Message thread only. */
class MicPositioningComponent : public Qel3WizardStepComponent
{
public:
    explicit MicPositioningComponent (AnalysisContext& context);
    ~MicPositioningComponent() override;

    /** The head drawing of a microphone type. */
    static juce::String drawingFor (const juce::String& micType);

    void updateDrawing();

    void visibilityChanged() override;
    void resized() override {}

private:
    Common::State::UpdateFunction drawingFunction;
};
} // namespace Zo::Products::Qel3::Analysis::Steps

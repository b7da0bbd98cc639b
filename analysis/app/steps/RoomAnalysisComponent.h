#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "analysis/app/widgets/AnalysisResultComponent.h"
#include "common/state/UpdateFunction.h"
#include "common/state/ValueTreeController.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "RoomAnalysis": captures the seven points of the layer
    "CurrentLayerIndex" one at a time through the engine, with the room canvas
    zoomed on the points and a badge telling the state of the last capture.
    Next opens once every point of the layer is "Ok"; Prev is locked while a
    capture runs. Message thread only; the engine's reports arrive as node
    keys on the message thread. */
class RoomAnalysisComponent : public Qel3WizardStepComponent
{
public:
    explicit RoomAnalysisComponent (AnalysisContext& context);
    ~RoomAnalysisComponent() override;

    /** The capture button's read function: stops a running capture, or starts
        one when a device runs; returns what "CaptureInProgress" becomes. */
    juce::var toggleCapture (const juce::var& capturing);

    void updateStatusTexts();
    void updatePrevEnabled();
    void updateNextEnabled();
    void updateLayerTexts();
    void goToNextPage();
    void goToPreviousPage();
    /** The "CAPTURE ERROR" alert with the lines of the last capture's flags. */
    void showCaptureError();

    /** The title and instruction of a layer index. */
    static juce::String layerTitle (int layerIndex);
    static juce::String layerInstruction (int layerIndex);
    /** The alert's text for a capture's error flags, one line per reason. */
    static juce::String captureErrorText (int errorFlags);

    Widgets::AnalysisResultComponent& getBadge() noexcept { return badge; }

    void visibilityChanged() override;
    void resized() override;

private:
    Common::State::Node currentLayer();
    void watchSteps (const Common::State::Node& layerNode, bool add);

    Widgets::AnalysisResultComponent badge;
    Common::State::UpdateFunction statusFunction;
    Common::State::UpdateFunction prevFunction;
    Common::State::UpdateFunction nextFunction;
    Common::State::UpdateFunction stepStateFunction;
    Common::State::UpdateFunction layerTextFunction;
    // Next follows the points' states, which live two levels below the root:
    // every step node is watched, and steps added to or removed from a layer
    // join or leave the watch.
    Common::State::ValueTreeController rootWatch;
    Common::State::ValueTreeController layerWatch;
    Common::State::ValueTreeController stepWatch;
};
} // namespace Zo::Products::Qel3::Analysis::Steps

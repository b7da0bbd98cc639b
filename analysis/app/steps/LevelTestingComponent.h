#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "analysis/app/Tween.h"
#include "common/state/UpdateFunction.h"
#include "toolkit/core/MeterScale.h"
#include "toolkit/core/Timer.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "LevelTesting": plays the test signal through the monitors,
    shows the microphone level and the two seconds it must stay between -30
    and -10 dBFS, and, once the engine reports success, fades to a "DONE"
    badge and enables "Next". The room drawing sits beside it. Message thread
    only; the meter and the fade tick with the context's timer. */
class LevelTestingComponent : public Qel3WizardStepComponent
{
public:
    explicit LevelTestingComponent (AnalysisContext& context);
    ~LevelTestingComponent() override;

    /** The meter's scale: -70 to 0 dB, the window -30 to -10 dB taking the
        third between 0.583 and 0.917. */
    static Pim::MeterScale makeMeterScale();
    /** Strictly between -30 and -10 dBFS. */
    static bool isInsideWindow (float level) noexcept;

    /** The play button's click: stops a running test, or starts one when a
        device runs; returns what "IsPlayingTest" becomes. */
    juce::var toggleLevelTest (const juce::var& playing);
    void updateLevelView();
    void levelTestResultChanged();
    void fadeToDone (double x);
    void applyDoneState (bool ok);

    Tween& getFadeAnimator() noexcept { return fadeAnimator; }

    void visibilityChanged() override;
    void resized() override {}

private:
    /** The meter, "InputLabel", "CorrectStart", "CorrectLabel", "CorrectEnd". */
    juce::Array<juce::Component*> testWidgets() const;

    Common::State::UpdateFunction resultFunction;
    Tween fadeAnimator;
    Pim::Timer levelTimer;
};
} // namespace Zo::Products::Qel3::Analysis::Steps

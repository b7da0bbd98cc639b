#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "common/state/Node.h"

namespace Zo::Products::Qel3::Analysis
{
/** Clears what was measured and goes back to "Intro": the measuring points'
    selection, result state and lock, and every layer's points with their
    captures. The microphone, the audio set-up, the listening area, the level
    test's result, the layer index, the correction name and the last saved
    spectra stay. */
void resetMeasurement (Common::State::Node& root);

/** The last page: the saved measurement's name, a new measurement, or quit. */
class DoneComponent : public Qel3WizardStepComponent
{
public:
    explicit DoneComponent (AnalysisContext& context);

    /** Built once: a new size does not build the panel again. */
    void resized() override {}

private:
    void showCorrectionName();
};
} // namespace Zo::Products::Qel3::Analysis

#include "analysis/engine/WizardSteps.h"

namespace Zo::Products::Qel3::Analysis
{

const std::vector<WizardStep>& getWizardSteps()
{
    static const std::vector<WizardStep> steps {
        { "Intro", 0.1f },
        { "MicSelection", 0.2666f },
        { "AudioSetup", 0.3333f },
        { "ListeningAreaSelection", 0.45f },
        { "MicPositioning", 0.5f },
        { "LevelTesting", 0.55f },
        { "RoomAnalysisLayer1", 0.7f },
        { "RoomAnalysisLayer2", 0.7f },
        { "RoomAnalysisLayer3", 0.7f },
        { "RoomAnalysis", 0.7f },
        { "Save", 0.9f },
        { "Done", 1.0f },
    };
    return steps;
}

} // namespace Zo::Products::Qel3::Analysis

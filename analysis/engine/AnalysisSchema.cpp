/*
 * Describes the root node of the measurement program to the node-type registry: which keys it has,
 * what they default to and where they are saved. Registration hands over buildAnalysisSchema,
 * which fills the property map and installs createAnalysisLayers as the creation hook, so that a
 * new root gets its layers. The buffer-size check at the end stands apart from the schema and is
 * stricter than the range of the BufferSize key.
 */
#include "analysis/engine/AnalysisSchema.h"

#include "analysis/engine/MeasurementTree.h"
#include "analysis/engine/WizardSteps.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/StateIds.h"

#include <limits>
#include <utility>
#include <vector>

namespace Zo::Products::Qel3::Analysis::Engine
{

namespace Ids = Common::State::Ids;
namespace Categories = Common::State::Ids::Categories;
namespace AnalysisIds = Common::State::AnalysisIds;
using Common::State::NodeTypeDefinition;
using Common::State::NodeTypeRegistry;
using Common::State::PropertyDefinition;

namespace
{
    // Where a key's value is saved; with the defaults it is saved nowhere. The values below are
    // filled in by position, so the order of the fields matters: { true, false, true } means
    // settings and session but not preset.
    struct Scopes
    {
        bool settings = false;
        bool preset = false;
        bool session = false;
    };

    // The chain every key goes through: every save scope explicit, then the
    // category unless it is the base default "User".
    PropertyDefinition finish (PropertyDefinition definition, Scopes scopes, const juce::Identifier& category)
    {
        auto d = definition.withAttribute (Ids::SavedToSession, scopes.session)
                     .withAttribute (Ids::SavedToPreset, scopes.preset)
                     .withAttribute (Ids::SavedToSettings, scopes.settings);
        return category == Categories::User ? d : d.withCategory (category);
    }

    constexpr Scopes none {};
    constexpr Scopes settingsOnly { true, false, false };

    // The full integer range, for keys without a narrower limit. The error flags need it because
    // they are a bit set, where a tighter bound could reject a valid combination.
    constexpr int int32Min = std::numeric_limits<int>::min();
    constexpr int int32Max = std::numeric_limits<int>::max();

    // Letters, digits and, at the very end where they are easily missed, underscore, hyphen and
    // space. Applies to CorrectionName together with the length below.
    const juce::String nameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";
    constexpr int nameMaxChars = 25;
} // namespace

juce::Identifier getAnalysisNodeType() { return AnalysisIds::Qel3AnalysisNode; }

void buildAnalysisSchema (NodeTypeDefinition& definition)
{
    definition.onCreate = createAnalysisLayers;

    // The permitted values come from the wizard's own table, but the default "Intro" is a literal
    // in the entries below, so the two have to be kept in agreement.
    const auto stepIds = getWizardStepIds();

    // Engine writes "Ready", "InProgress", "Ok" and "Error" into AnalysisResultState from its own
    // string constants, so the spelling and case here must match them.
    const juce::Array<juce::var> resultStates { "Disabled", "Ready", "InProgress", "Ok", "Error" };
    const juce::Array<juce::var> micTypes { "Condenser", "CondenserOrange", "MEMS", "Generic" };
    // Paired with micTypes by position: a type added to one list needs its name at the same place
    // in the other. The rates and calculation modes below work the same way.
    const juce::StringArray micTypeNames { "Condenser", "CondenserOrange", "MEMS", "Generic" };
    const juce::Array<juce::var> listeningAreas { "Studio1Chair", "Studio2Chairs", "Studio1ChairAndCouch", "MovieTheater", "ProjectStudio" };
    // The same two rates for which Engine::prepareToPlay sets up its analysers; another rate
    // offered here would leave them on their previous tables.
    const juce::Array<juce::var> rates { 44100.0, 48000.0 };
    const juce::StringArray rateNames { "44100 Hz", "48000 Hz" };
    const juce::Array<juce::var> calcModes { 0, 1, 2 };
    const juce::StringArray calcModeNames { "Default", "Mode1", "Mode2" };

    using P = PropertyDefinition;
    // Keys with the scope none hold the state of the running program and start from their defaults
    // next time. The channel keys go down to -1 because DeviceSettings takes a negative channel as
    // no channel. CurrentLayerIndex ends at 2, a literal that has to follow numMeasurementLayers.
    // The default BufferSize of 512 also passes isValidBufferSize, which the lower bound of 64
    // does not.
    const std::vector<std::pair<juce::Identifier, PropertyDefinition>> entries {
        { AnalysisIds::ViewedStepId, finish (P::makeEnum ("Intro", stepIds), none, Categories::Internal) },
        { AnalysisIds::SelectedMeasureStepIndex, finish (P::makeInt32 (0, 0, 20), none, Categories::Internal) },
        { AnalysisIds::CaptureInProgress, finish (P::makeBool (false), none, Categories::Internal) },
        { AnalysisIds::LevelTestIsOK, finish (P::makeBool (false), none, Categories::Internal) },
        { AnalysisIds::AnalysisResultState, finish (P::makeEnum ("Ready", resultStates), none, Categories::Internal) },
        { AnalysisIds::AnalysisResultErrorFlags, finish (P::makeInt32 (0, int32Min, int32Max), none, Categories::Internal) },
        { AnalysisIds::AnalysisResultLastOkStepInd, finish (P::makeInt32 (-1, int32Min, int32Max), none, Categories::Internal) },
        { AnalysisIds::StepsAreLocked, finish (P::makeBool (false), none, Categories::Internal) },
        { AnalysisIds::CurrentLayerIndex, finish (P::makeInt32 (0, 0, 2), none, Categories::Internal) },
        { AnalysisIds::SelectedMicType, finish (P::makeEnum ("MEMS", micTypes, micTypeNames), settingsOnly, Categories::User) },
        { AnalysisIds::CustomMicResponse, finish (P::makeMicResponse(), settingsOnly, Categories::User) },
        { AnalysisIds::CustomMicResponseName, finish (P::makeText ({}, {}, 0), settingsOnly, Categories::User) },
        { AnalysisIds::OutputDevice, finish (P::makeText ({}, {}, 0), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::InputDevice, finish (P::makeText ({}, {}, 0), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::OutputLeft, finish (P::makeInt32 (0, -1, 8192), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::OutputRight, finish (P::makeInt32 (1, -1, 8192), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::MicChannel, finish (P::makeInt32 (0, -1, 8192), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::SampleRate, finish (P::makeEnum (48000.0, rates, rateNames), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::BufferSize, finish (P::makeInt32 (512, 64, 4096), settingsOnly, Categories::AudioEngine) },
        { AnalysisIds::ListeningArea, finish (P::makeEnum ("Studio1Chair", listeningAreas), settingsOnly, Categories::User) },
        { AnalysisIds::IsPlayingTest, finish (P::makeBool (false), none, Categories::Internal) },
        { AnalysisIds::RecordedNoise, finish (P::makeAudioBuffer(), none, Categories::User) },
        { AnalysisIds::CorrectionName, finish (P::makeText ({}, nameCharacters, nameMaxChars), none, Categories::User) },
        { AnalysisIds::CorrectionSpeaker,
          finish (P::makeEnum (Common::State::defaultMonitorModelId(), Common::State::monitorModelIds(), Common::State::monitorModelImages()),
                  settingsOnly, Categories::User) },
        { AnalysisIds::MeasurementFFT_L, finish (P::makeAudioBuffer(), none, Categories::Internal) },
        { AnalysisIds::MeasurementFFT_R, finish (P::makeAudioBuffer(), none, Categories::Internal) },
        { AnalysisIds::DisplayZoom, finish (P::makeFloat32 (1.0f, 1.0f, 10.0f, 0.0f), none, Categories::Internal) },
        { AnalysisIds::DisplayOffsetX, finish (P::makeFloat32 (0.0f, -0.5f, 0.5f, 0.0f), none, Categories::Internal) },
        { AnalysisIds::DisplayOffsetY, finish (P::makeFloat32 (0.0f, -0.5f, 0.5f, 0.0f), none, Categories::Internal) },
        { AnalysisIds::IRCalcMode, finish (P::makeEnum (0, calcModes, calcModeNames), { true, false, true }, Categories::Trimming) },
        // Why the audio interface did not open, for the set-up page; never saved.
        { AnalysisIds::DeviceError, finish (P::makeText ({}, {}, 0), none, Categories::AudioEngine) },
    };

    // Collected first, then written in one step into an emptied map.
    definition.properties.clear();
    for (const auto& [key, property] : entries)
        definition.properties.insert_or_assign (key, property);
}

void registerAnalysisNodeType()
{
    NodeTypeRegistry::registerNodeType (getAnalysisNodeType(), buildAnalysisSchema);
}

void createAnalysisLayers (Common::State::Node& root)
{
    for (int i = 0; i < numMeasurementLayers; ++i)
    {
        // Registered before the first layer node is made, so that creating a root does not depend
        // on the caller having done it.
        registerLayerNodeType();
        // The order of appending gives each layer its child index, which Engine looks up with
        // CurrentLayerIndex.
        root.addChild (Common::State::Node (getLayerType()));
    }
}

bool isValidBufferSize (int bufferSize) noexcept
{
    // 512 passes; 480 lies in the range but is no power of two, and 64 is a power of two but too
    // small. The lower bound also keeps out 0, which the power-of-two test alone would let
    // through.
    return bufferSize >= 128 && bufferSize <= 4096 && juce::isPowerOfTwo (bufferSize);
}

} // namespace Zo::Products::Qel3::Analysis::Engine

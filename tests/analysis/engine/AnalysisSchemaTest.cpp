/*
 * Pins down the wizard's step table and the properties of the analysis root node: their defaults,
 * categories, save scopes, allowed values and the texts they take in a settings file. The schema
 * tests each build a fresh root through makeAnalysisRoot, so no values carry over from one to the
 * next. Within a test, setProperty applies the constraints, getProperty shows what was stored, and
 * saveSettings and loadSettings carry the values through a property set and back.
 */
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/MeasurementTree.h"
#include "analysis/engine/WizardSteps.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/StateIds.h"

#include "tests/analysis/engine/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace Zo::Products::Qel3::Analysis;
using namespace Zo::Products::Qel3::Analysis::Engine;
using Zo::Products::Qel3::Common::State::Node;
using Zo::Products::Qel3::Common::State::NodeTypeRegistry;
namespace AnalysisIds = Zo::Products::Qel3::Common::State::AnalysisIds;
namespace Ids = Zo::Products::Qel3::Common::State::Ids;

namespace
{
} // namespace

// Both order and fractions matter here. The four room analysis steps share 0.7, so a progress
// value alone does not identify a step.
TEST (WizardSteps, TwelveStepsInPageOrderWithTheirFractions)
{
    const std::pair<const char*, float> expected[] = {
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
    const auto& steps = getWizardSteps();
    // The loop below indexes the expected array by the table's own size, so a longer table must
    // stop the test here before it reads past the end.
    ASSERT_EQ (steps.size(), 12u);
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].id.toString(), expected[i].first);
        EXPECT_EQ (steps[i].progress, expected[i].second);
    }
    EXPECT_EQ (&getWizardSteps(), &steps); // one table for the process
}

// The keys the settings file holds, by name.
const juce::StringArray settingsKeys { "BufferSize", "CorrectionSpeaker", "CustomMicResponse", "CustomMicResponseName",
                                       "IRCalcMode", "InputDevice", "ListeningArea", "MicChannel",
                                       "OutputDevice", "OutputLeft", "OutputRight", "SampleRate", "SelectedMicType" };

// Takes a copy, so the caller's array keeps its order. The sort is case-sensitive, and
// settingsKeys is compared without being sorted itself, so it must be written in that order:
// "IRCalcMode" stands before "InputDevice" because 'R' sorts before 'n'. A new key has to go in
// its place by the same rule.
juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

TEST (AnalysisSchema, KeysWithTheirDefaultsScopesAndCategories)
{
    const auto root = Zo::Testing::makeAnalysisRoot();
    const auto* type = root.getTypeDefinition();
    // The type is dereferenced from here on, so a null pointer has to end the test.
    ASSERT_NE (type, nullptr);
    EXPECT_TRUE (type->onCreate != nullptr);
    EXPECT_TRUE (type->onReset == nullptr);

    std::map<juce::String, juce::StringArray> categories;
    juce::StringArray settings, presets, session;
    for (const auto& [key, definition] : type->properties)
    {
        // A definition without a category counts as "User", so a new key that omits it shows up in
        // the User comparison below.
        const auto category = definition.attributes.getWithDefault (Ids::Category, Ids::Categories::User.toString()).toString();
        categories[category].add (key.toString());
        // Every scope is set explicitly, none left to the base's defaults.
        for (const auto& scope : { Ids::SavedToSettings, Ids::SavedToPreset, Ids::SavedToSession })
            EXPECT_TRUE (definition.attributes.contains (scope)) << key.toString();
        // The scopes are independent, hence three separate tests rather than an else chain:
        // "IRCalcMode" ends up in both the settings and the session list.
        if (definition.isSelectedBy (Ids::SavedToSettings))
            settings.add (key.toString());
        if (definition.isSelectedBy (Ids::SavedToPreset))
            presets.add (key.toString());
        if (definition.isSelectedBy (Ids::SavedToSession))
            session.add (key.toString());
    }
    // Every key not named here is internal.
    EXPECT_EQ (sorted (categories["AudioEngine"]),
               sorted ({ "OutputDevice", "InputDevice", "OutputLeft", "OutputRight", "MicChannel", "SampleRate", "BufferSize", "DeviceError" }));
    // Category and scope are separate matters: "RecordedNoise" and "CorrectionName" are User keys
    // yet are missing from settingsKeys, as is "DeviceError" of the AudioEngine category.
    EXPECT_EQ (sorted (categories["User"]),
               sorted ({ "SelectedMicType", "CustomMicResponse", "CustomMicResponseName", "ListeningArea", "RecordedNoise",
                         "CorrectionName", "CorrectionSpeaker" }));
    EXPECT_EQ (categories["Trimming"], juce::StringArray { "IRCalcMode" });
    juce::StringArray categoryNames;
    for (const auto& [name, keys] : categories)
        categoryNames.add (name);
    // The map has an entry for each category met, so this fails when a key introduces a new one.
    // The keys under "Internal" are not listed one by one; a key that moves there from another
    // category is caught by that category's list.
    EXPECT_EQ (sorted (categoryNames), sorted ({ "AudioEngine", "Internal", "Trimming", "User" }));
    EXPECT_EQ (sorted (settings), settingsKeys);
    EXPECT_TRUE (presets.isEmpty());
    EXPECT_EQ (session, juce::StringArray { "IRCalcMode" });

    const std::pair<juce::Identifier, juce::var> defaults[] = {
        { AnalysisIds::ViewedStepId, "Intro" },
        { AnalysisIds::AnalysisResultState, "Ready" },
        { AnalysisIds::AnalysisResultLastOkStepInd, -1 },
        { AnalysisIds::SampleRate, 48000.0 },
        { AnalysisIds::BufferSize, 512 },
        { AnalysisIds::OutputLeft, 0 },
        { AnalysisIds::OutputRight, 1 },
        { AnalysisIds::MicChannel, 0 },
        { AnalysisIds::SelectedMicType, "MEMS" },
        { AnalysisIds::ListeningArea, "Studio1Chair" },
        { AnalysisIds::DisplayZoom, 1.0 },
        { AnalysisIds::IRCalcMode, 0 },
        { AnalysisIds::CorrectionName, "" },
        { AnalysisIds::CaptureInProgress, false },
        { AnalysisIds::CorrectionSpeaker, Zo::Products::Qel3::Common::State::defaultMonitorModelId() },
    };
    for (const auto& [key, value] : defaults)
        EXPECT_EQ (root.getProperty (key), value) << key.toString();
    // The children are there before anything is set. They are the layers, numbered 0 to 2, which
    // agrees with "CurrentLayerIndex" being held to 2 in the next test.
    EXPECT_EQ (root.getNumChildren(), 3);

    // The speaker's default is the first catalogue row's id, upper-case hex.
    const auto speaker = root.getProperty (AnalysisIds::CorrectionSpeaker).toString();
    EXPECT_EQ (speaker.length(), 32);
    EXPECT_TRUE (speaker.containsOnly ("0123456789ABCDEF"));
    EXPECT_EQ (speaker, Zo::Products::Qel3::Common::State::monitorModelIds()[0].toString());

    // Only "IRCalcMode" reaches a session; nothing of the root reaches a preset.
    const auto sessionTree = root.createSavedTree (Ids::SavedToSession);
    EXPECT_EQ (sessionTree.getNumProperties(), 1);
    EXPECT_TRUE (sessionTree.hasProperty (AnalysisIds::IRCalcMode));
    EXPECT_EQ (root.createSavedTree (Ids::SavedToPreset).getNumProperties(), 0);
}

TEST (AnalysisSchema, ValuesAreConstrained)
{
    auto root = Zo::Testing::makeAnalysisRoot();
    // Each row holds a key, the value set and the value read back. Numbers out of range go to the
    // nearest end, as 32 to 64 and 8192 to 4096 for "BufferSize", while an unknown choice such as
    // "Nowhere" reads back as the default. "CorrectionName" loses characters like '#', brackets
    // and dots but keeps spaces, underscores and hyphens, and is cut to 25 characters: the 30 of
    // the alphabet row end at 'y'.
    const std::tuple<juce::Identifier, juce::var, juce::var> cases[] = {
        { AnalysisIds::SampleRate, 96000.0, 48000.0 },
        { AnalysisIds::SampleRate, 44100.0, 44100.0 },
        { AnalysisIds::BufferSize, 32, 64 },
        { AnalysisIds::BufferSize, 8192, 4096 },
        { AnalysisIds::OutputLeft, -5, -1 },
        { AnalysisIds::CurrentLayerIndex, 3, 2 },
        { AnalysisIds::SelectedMeasureStepIndex, 25, 20 },
        { AnalysisIds::DisplayZoom, 0.5, 1.0 },
        { AnalysisIds::DisplayOffsetY, 0.8, 0.5 },
        { AnalysisIds::DisplayOffsetX, -0.7, -0.5 },
        { AnalysisIds::ViewedStepId, "Nowhere", "Intro" },
        { AnalysisIds::ViewedStepId, "RoomAnalysisLayer2", "RoomAnalysisLayer2" },
        { AnalysisIds::ListeningArea, "Kitchen", "Studio1Chair" },
        { AnalysisIds::SelectedMicType, "CondenserOrange", "CondenserOrange" },
        { AnalysisIds::IRCalcMode, 5, 0 },
        { AnalysisIds::AnalysisResultState, "Done", "Ready" },
        { AnalysisIds::CorrectionSpeaker, "not a model", Zo::Products::Qel3::Common::State::defaultMonitorModelId() },
        { AnalysisIds::CorrectionName, "My #Room (2).v1", "My Room 2v1" },
        { AnalysisIds::CorrectionName, "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxy" },
        { AnalysisIds::CorrectionName, "Near_field - L2", "Near_field - L2" },
    };
    for (const auto& [key, input, stored] : cases)
    {
        root.setProperty (key, input);
        EXPECT_EQ (root.getProperty (key), stored) << key.toString() << " " << input.toString();
    }
    // An unknown key is an error, unlike a bad value, which is quietly corrected.
    EXPECT_THROW (root.setProperty ("NotAKey", 1), std::out_of_range);
}

TEST (AnalysisSchema, SettingsTextsAndWhatNeverReachesTheSettingsFile)
{
    auto root = Zo::Testing::makeAnalysisRoot();
    const auto models = Zo::Products::Qel3::Common::State::monitorModelIds();
    const auto images = Zo::Products::Qel3::Common::State::monitorModelImages();
    // Index 2 is used below for both the ids and the images, which run in parallel.
    ASSERT_GT (models.size(), 2);
    // The third model rather than the first, because the first is the default and would read back
    // correctly even if loading did nothing. The name and the step are likewise moved off their
    // defaults, so that their absence from the settings means something.
    root.setProperty (AnalysisIds::CorrectionSpeaker, models[2]);
    root.setProperty (AnalysisIds::CorrectionName, "Studio A");
    root.setProperty (AnalysisIds::ViewedStepId, "Save");
    root.setProperty (AnalysisIds::OutputDevice, "Interface 1");

    juce::PropertySet settings;
    root.saveSettings (settings);
    // Untouched keys are written too: four properties were set, two of them are saved, and all 13
    // settings keys are still present.
    EXPECT_EQ (sorted (settings.getAllProperties().getAllKeys()), settingsKeys);
    EXPECT_EQ (settings.getValue ("SampleRate"), "48000 Hz");
    EXPECT_EQ (settings.getValue ("IRCalcMode"), "Default");
    // The settings hold the model's image name, not its id. Loading has to find the id again from
    // it, which the check against models[2] further down confirms.
    EXPECT_EQ (settings.getValue ("CorrectionSpeaker"), images[2]);
    EXPECT_EQ (settings.getValue ("ListeningArea"), "Studio1Chair");
    EXPECT_EQ (settings.getValue ("SelectedMicType"), "MEMS");
    EXPECT_EQ (settings.getValue ("OutputDevice"), "Interface 1");
    for (const auto* never : { "CorrectionName", "ViewedStepId", "CaptureInProgress", "DisplayZoom", "RecordedNoise", "MeasurementFFT_L" })
        EXPECT_FALSE (settings.containsKey (never)) << never;

    // Read back into a fresh root: names map to their values.
    settings.setValue ("SampleRate", "44100 Hz");
    settings.setValue ("IRCalcMode", "Mode2");
    auto again = Zo::Testing::makeAnalysisRoot();
    again.loadSettings (settings);
    EXPECT_EQ (again.getProperty (AnalysisIds::SampleRate), juce::var (44100.0));
    EXPECT_EQ (again.getProperty (AnalysisIds::IRCalcMode), juce::var (2));
    EXPECT_EQ (again.getProperty (AnalysisIds::CorrectionSpeaker), models[2]);
    EXPECT_EQ (again.getProperty (AnalysisIds::OutputDevice), "Interface 1");
    // These two were never written, so the fresh root keeps its defaults instead of "Save" and
    // "Studio A".
    EXPECT_EQ (again.getProperty (AnalysisIds::ViewedStepId), "Intro");
    EXPECT_EQ (again.getProperty (AnalysisIds::CorrectionName), "");
}

TEST (AnalysisSchema, OnlyPowersOfTwoFrom128To4096AreUsableBufferSizes)
{
    // Range and power of two are both required: 64 is a power of two but too small, while 192 and
    // 1000 lie in range but are no powers of two.
    const std::pair<int, bool> cases[] = { { 64, false }, { 128, true }, { 192, false }, { 256, true }, { 512, true }, { 1000, false }, { 4096, true }, { 8192, false }, { 0, false }, { -128, false } };
    for (const auto& [size, valid] : cases)
        EXPECT_EQ (isValidBufferSize (size), valid) << size;

    // Of everything "BufferSize" accepts, only six sizes can run; its own
    // lower end and its default are told apart.
    auto root = Zo::Testing::makeAnalysisRoot();
    int usable = 0;
    for (int size = 0; size <= 5000; ++size)
    {
        root.setProperty (AnalysisIds::BufferSize, size);
        const int stored = root.getProperty (AnalysisIds::BufferSize);
        // Counts a size only if it was stored unchanged. Sizes from 4097 to 5000 are stored as
        // 4096, which is valid, and without the first condition those 904 would be counted as
        // well. What remains is 128, 256, 512, 1024, 2048 and 4096.
        usable += stored == size && isValidBufferSize (stored) ? 1 : 0;
    }
    EXPECT_EQ (usable, 6);
    // 16 is raised to the property's lower end of 64, which the property accepts but
    // isValidBufferSize refuses. The default of 512 passes both.
    root.setProperty (AnalysisIds::BufferSize, 16);
    EXPECT_FALSE (isValidBufferSize (root.getProperty (AnalysisIds::BufferSize)));
    EXPECT_TRUE (isValidBufferSize (512));
}

/*
 * Pins the schema of the correction node and its six target points by going through real nodes.
 * The tests register the type, build nodes, then compare definitions, defaults, scopes, write
 * limits and display texts with literal tables, so a schema change has to be repeated here by
 * hand. Later tests cover what the definitions lead to: resets, sharing between nodes, and a
 * session saved from one node and restored into another. Registration comes before the first node
 * in each test, and no node is shared between tests.
 */
#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "correction/engine/CorrectionSchema.h"

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Correction::Engine;
using namespace Zo::Products::Qel3::Common::State;
namespace Keys = CorrectionIds;

namespace
{
// Registers the type before building the node, so each test can run alone or in any order. Calling
// it again is harmless: RegisteredOncePerProcess expects the second registration to change
// nothing.
Node makeCorrectionNode()
{
    registerCorrectionNodeType();
    return Node (Keys::Qel3CorrectionNode);
}

// The formatter is optional in a definition, so it is tested before the call. Without one, the
// plain string form of the value is the text.
juce::String displayText (const Node& node, const juce::Identifier& key, const juce::var& value)
{
    const auto& definition = node.getPropertyDefinition (key);
    return definition.toDisplayText != nullptr ? definition.toDisplayText (value) : value.toString();
}

// One expected line of the schema. The key is held by reference, so a row must name an identifier
// that outlives it, as the constants in Keys do.
struct KeyRow
{
    const juce::Identifier& key;
    const char* type;
    // A void value, written {} in the table, marks a key whose default is an object. Such a
    // default has no useful text to compare and is checked by kind instead.
    juce::var defaultValue;
    const char* category;
    // Filled by position, in the order settings, preset, session. Swapping two of them in a row
    // still compiles, so take care when adding a key.
    bool settings, preset, session;
};
} // namespace

TEST (CorrectionSchema, EveryKeyWithItsTypeDefaultCategoryAndScopes)
{
    // An Enum default may be a text or a number: SmoothingType starts at "Med", IRSizeNatural at
    // 5. The three flags are independent: RTAEnabled is saved to settings and session, CombinedLR
    // to preset and session, and AfterFFT to none.
    const KeyRow rows[] = {
        { Keys::GammaCorrection, "Float32", 0.0f, "User", true, false, false },
        { Keys::ViewedMainPanelId, "Enum", "PanelPlay", "User", false, false, true },
        { Keys::RTAEnabled, "Bool", false, "User", true, false, true },
        { Keys::SelectedCustomPoint, "Int32", -1, "User", false, false, true },
        { Keys::IsCalculatingFilter, "Bool", false, "Internal", false, false, false },
        { Keys::CorrectionSpeaker, "Enum", "A5F7A6CAA12B4B50AC397A3D56806E18", "Internal", false, false, true },
        { Keys::CurveEnabledBeforeL, "Bool", true, "User", true, false, true },
        { Keys::CurveEnabledBeforeR, "Bool", true, "User", true, false, true },
        { Keys::CurveEnabledAfterL, "Bool", true, "User", true, false, true },
        { Keys::CurveEnabledAfterR, "Bool", true, "User", true, false, true },
        { Keys::CurveEnabledTarget, "Bool", true, "User", true, false, true },
        { Keys::AfterFFT, "AudioBuffer", {}, "Internal", false, false, false },
        { Keys::MaxAllowableTrim, "Float32", 0.0f, "Internal", false, false, true },
        { Keys::ScaleRatioW, "Float32", 1.0f, "Internal", true, false, false },
        { Keys::ScaleRatioH, "Float32", 1.0f, "Internal", true, false, false },
        { Keys::Measurement, "Text", "", "User", true, false, true },
        { Keys::MeasurementFFT, "AudioBuffer", {}, "Internal", false, false, false },
        { Keys::VirtualMonitoringResponse, "VMResponse", {}, "Internal", false, false, false },
        { Keys::FilterIRLatency, "Int32", 0, "Internal", false, false, false },
        { Keys::FilterIRPhase, "Enum", 0, "Internal", false, false, false },
        { Keys::FilterIR, "AudioBuffer", {}, "Internal", false, false, false },
        { Keys::IRWidth, "Float32", 1.0f, "Internal", false, false, false },
        { Keys::Target, "Text", "", "User", true, false, true },
        { Keys::VirtualMonitoring, "Enum", "Off", "User", true, false, true },
        { Keys::CombinedLR, "Bool", false, "User", false, true, true },
        { Keys::SmoothingType, "Enum", "Med", "User", false, true, true },
        { Keys::CorrectionEnabled, "Bool", true, "User", false, false, true },
        { Keys::LowRange, "Float32", 20.0f, "User", false, true, true },
        { Keys::HighRange, "Float32", 20000.0f, "User", false, true, true },
        { Keys::Trim, "Float32", 0.0f, "User", false, false, true },
        { Keys::MeterPreOrPost, "Enum", "Post", "User", true, false, true },
        { Keys::MeterType, "Enum", "Peak", "User", true, false, true },
        { Keys::PhaseType, "Enum", "Natural", "User", true, false, true },
        { Keys::RTANumPoints, "Int32", 12, "Trimming", false, false, false },
        { Keys::RTAOverlap, "Int32", 6, "Trimming", false, false, false },
        { Keys::RTAAveraging, "Float32", 0.4f, "Trimming", false, false, false },
        { Keys::RTARelease, "Float32", 500.0f, "Trimming", false, false, false },
        { Keys::RTASlope, "Float32", 3.0f, "Trimming", false, false, false },
        { Keys::CurveSmoothing, "Float32", 0.25f, "Trimming", false, false, false },
        { Keys::IRSizeNatural, "Enum", 5, "Trimming", false, false, false },
        { Keys::IRSizeLinear, "Enum", 3, "Trimming", false, false, false },
    };
    // The row count and the property count below must both be 41, and each row must be found in
    // the type. With no key listed twice, that means no property is left out of the table. A new
    // key needs a row and both numbers raised.
    ASSERT_EQ (std::size (rows), 41u);

    const auto node = makeCorrectionNode();
    const auto* type = node.getTypeDefinition();
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->properties.size(), 41u);
    for (const auto& row : rows)
    {
        // Names the key in a failure message, since all rows share the same expectation lines.
        SCOPED_TRACE (row.key.toString());
        // Stops the test on a missing key, because the next step binds a reference to its
        // definition.
        ASSERT_TRUE (node.hasDefinition (row.key));
        const auto& d = node.getPropertyDefinition (row.key);
        EXPECT_EQ (d.getType().toString(), row.type);
        EXPECT_EQ (d.attributes[Ids::Category].toString(), row.category);
        EXPECT_EQ (d.isSelectedBy (Ids::SavedToSettings), row.settings);
        EXPECT_EQ (d.isSelectedBy (Ids::SavedToPreset), row.preset);
        EXPECT_EQ (d.isSelectedBy (Ids::SavedToSession), row.session);
        const auto value = node.getProperty (row.key);
        // Object defaults only have to be present. The length check applies where the cast yields
        // an audio buffer; VirtualMonitoringResponse has a type of its own, VMResponse.
        if (row.defaultValue.isVoid())
        {
            EXPECT_TRUE (value.isObject()); // a new empty shared value
            if (auto buffer = RefCountedAudioBuffer::fromVar (value))
            {
                EXPECT_EQ (buffer->buffer.getNumSamples(), 0);
            }
        }
        else
        {
            // Compared as text, so one line serves numbers, flags and strings. 0.4f widens to a
            // double slightly off 0.4, so the value read back must stem from the float as well to
            // give the same text.
            EXPECT_EQ (value.toString(), row.defaultValue.toString());
        }
        if (d.getType().toString() == "Float32")
        {
            EXPECT_EQ (static_cast<double> (d.attributes[Ids::Interval]), 0.0);
        }
    }
}

TEST (CorrectionSchema, RangesAndAllowedValuesConstrainWrites)
{
    // One node takes all the writes in turn, so each case starts from what the one before it left
    // behind. That matters for the fallback cases below.
    auto node = makeCorrectionNode();
    struct Case
    {
        const juce::Identifier& key;
        juce::var written;
        juce::var stored;
    };
    // Numbers go to the nearest bound: RTANumPoints turns 20 into 15 and 2 into 8. A value outside
    // an allowed list gives the default, not the previous value: VirtualMonitoring holds "Car"
    // when "Radio" is written, and "Off" is expected. FilterIRPhase likewise turns 2 into 0.
    // LowRange ends at 200 where HighRange begins, so the two can meet but not cross.
    const Case cases[] = {
        { Keys::SmoothingType, "Fine", "Med" },
        { Keys::SmoothingType, "Max", "Max" },
        { Keys::RTANumPoints, 20, 15 },
        { Keys::RTANumPoints, 2, 8 },
        { Keys::SelectedCustomPoint, -7, -1 },
        { Keys::SelectedCustomPoint, 9, 5 },
        { Keys::GammaCorrection, 2.0f, 1.0f },
        { Keys::Trim, -40.0f, -30.0f },
        { Keys::Trim, 3.0f, 0.0f },
        { Keys::LowRange, 5.0f, 20.0f },
        { Keys::LowRange, 500.0f, 200.0f },
        { Keys::HighRange, 100.0f, 200.0f },
        { Keys::HighRange, 24000.0f, 20000.0f },
        { Keys::MaxAllowableTrim, 6.0f, 0.0f },
        { Keys::ScaleRatioW, 4.0f, 3.0f },
        { Keys::IRWidth, 1.5f, 1.0f },
        { Keys::RTAOverlap, 0, 1 },
        { Keys::RTARelease, 3000.0f, 2000.0f },
        { Keys::RTASlope, -12.0f, -9.0f },
        { Keys::CurveSmoothing, 3.0f, 2.0f },
        { Keys::IRSizeLinear, 6, 3 },
        { Keys::IRSizeNatural, 0, 0 },
        { Keys::FilterIRPhase, 2, 0 },
        { Keys::PhaseType, "Minimum", "Natural" },
        { Keys::PhaseType, "Linear", "Linear" },
        { Keys::VirtualMonitoring, "Car", "Car" },
        { Keys::VirtualMonitoring, "Radio", "Off" },
        { Keys::MeterType, "LUFSAndDR", "LUFSAndDR" },
        { Keys::ViewedMainPanelId, "PanelOther", "PanelPlay" },
        { Keys::CorrectionSpeaker, "1F6F553E51A1402A93C6AE298FB151FF", "1F6F553E51A1402A93C6AE298FB151FF" },
        { Keys::CorrectionSpeaker, "00000000000000000000000000000000", "A5F7A6CAA12B4B50AC397A3D56806E18" },
    };
    for (const auto& c : cases)
    {
        node.setProperty (c.key, c.written);
        // Reads the value back from the node, so the limit must already be applied to what is
        // stored. The message gives key and written value, because several cases share a key.
        EXPECT_EQ (node.getProperty (c.key).toString(), c.stored.toString()) << c.key.toString() << " " << c.written.toString();
    }
}

TEST (CorrectionSchema, DisplayTexts)
{
    // The values below go straight to the formatter and are never written, so the node can be
    // const and no write limit applies.
    const auto node = makeCorrectionNode();
    struct Case
    {
        const juce::Identifier& key;
        juce::var value;
        const char* text;
    };
    // The size keys store an index, and the text is 512 doubled that many times: index 3 gives
    // 4096, index 5 gives 16384. A positive GammaCorrection gets a plus sign, zero gets none.
    // Frequencies change unit, from "20 Hz" to "20.0 kHz". For "PanelEdit", "Natural" or "RMS" the
    // text equals the value, which a missing formatter would also give.
    const Case cases[] = {
        { Keys::SmoothingType, "Min", "Sharp" },
        { Keys::SmoothingType, "Med", "Default" },
        { Keys::SmoothingType, "Max", "Broad" },
        { Keys::IRSizeLinear, 3, "4096" },
        { Keys::IRSizeNatural, 0, "512" },
        { Keys::IRSizeNatural, 5, "16384" },
        { Keys::ViewedMainPanelId, "PanelEdit", "PanelEdit" },
        { Keys::PhaseType, "Natural", "Natural" },
        { Keys::GammaCorrection, 0.5f, "+0.50" },
        { Keys::GammaCorrection, -0.25f, "-0.25" },
        { Keys::GammaCorrection, 0.0f, "0.00" },
        { Keys::MeterPreOrPost, "Pre", "PRE" },
        { Keys::MeterType, "LUFSAndDR", "LUFS-S & DR" },
        { Keys::MeterType, "RMS", "RMS" },
        { Keys::VirtualMonitoring, "Off", "Off" },
        { Keys::VirtualMonitoring, "OstraMM", "Ostra Micro Monitor" },
        { Keys::VirtualMonitoring, "R63", "Hi-Fi Floorstander R63" },
        { Keys::VirtualMonitoring, "Laptop15", "15\" Laptop" },
        { Keys::VirtualMonitoring, "Phone61", "6.1\" Smartphone" },
        { Keys::VirtualMonitoring, "TV26", "26\" LCD TV" },
        { Keys::VirtualMonitoring, "Car", "Car Stereo" },
        { Keys::CorrectionSpeaker, "1F6F553E51A1402A93C6AE298FB151FF", "Images/Monitor_Models/Ostra_MTM" },
        { Keys::CorrectionSpeaker, "A5F7A6CAA12B4B50AC397A3D56806E18", "Images/Monitor_Models/Ostra MicroMonitor" },
        { Keys::LowRange, 20.0f, "20 Hz" },
        { Keys::HighRange, 20000.0f, "20.0 kHz" },
        { Keys::Trim, -3.0f, "-3.0 dB" },
        { Keys::RTARelease, 500.0f, "500 ms" },
        { Keys::RTANumPoints, 12, "12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (displayText (node, c.key, c.value), juce::String (c.text)) << c.key.toString();

    const auto& speaker = node.getPropertyDefinition (Keys::CorrectionSpeaker);
    EXPECT_EQ (speaker.attributes[Ids::AllowedValues].size(), 33);
    // The midpoint is set apart from the range and is not its arithmetic middle: 60 in 20 to 200,
    // where the middle is 110, and 2000 in 200 to 20000, where it is 10100.
    EXPECT_EQ (static_cast<double> (node.getPropertyDefinition (Keys::LowRange).attributes[Ids::MidPoint]), 60.0);
    EXPECT_EQ (static_cast<double> (node.getPropertyDefinition (Keys::HighRange).attributes[Ids::MidPoint]), 2000.0);
}

TEST (CorrectionSchema, SixTargetPointsWithTheirOwnSchema)
{
    auto node = makeCorrectionNode();
    // The six points come with the node; nothing here adds them. The count is asserted first
    // because the loop indexes both the children and the table of default frequencies.
    ASSERT_EQ (node.getNumChildren(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const auto point = node.getChild (i);
        EXPECT_EQ (point.getType(), Keys::CustomPointNode);
        // Exact float comparison works because the expected value is taken from the same table of
        // defaults, not typed in again.
        EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointFreq)), defaultTargetPointFrequencies[static_cast<std::size_t> (i)]);
        EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointGain)), 0.0f);
    }

    // Gains are held to -6 to 6 and frequencies to 20 to 20000. The writes run past both ends, so
    // 8 becomes 6 and 10 becomes 20.
    auto point = node.getChild (2);
    point.setProperty (Keys::PointGain, 8.0f);
    EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointGain)), 6.0f);
    point.setProperty (Keys::PointGain, -9.0f);
    EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointGain)), -6.0f);
    point.setProperty (Keys::PointFreq, 10.0f);
    EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointFreq)), 20.0f);
    point.setProperty (Keys::PointFreq, 30000.0f);
    EXPECT_EQ (static_cast<float> (point.getProperty (Keys::PointFreq)), 20000.0f);

    const auto& freq = point.getPropertyDefinition (Keys::PointFreq);
    // Calls the formatter directly, without the fallback of displayText, so the point keys must
    // have one.
    EXPECT_EQ (freq.toDisplayText (1600.0f), "1.6 kHz");
    EXPECT_EQ (static_cast<double> (freq.attributes[Ids::MidPoint]), 1000.0);
    // Points are saved with presets and sessions but not with settings, so a target curve can
    // travel in a preset file.
    EXPECT_TRUE (freq.isSelectedBy (Ids::SavedToPreset));
    EXPECT_TRUE (freq.isSelectedBy (Ids::SavedToSession));
    EXPECT_FALSE (freq.isSelectedBy (Ids::SavedToSettings));
    EXPECT_EQ (point.getPropertyDefinition (Keys::PointGain).toDisplayText (-1.5f), "-1.5 dB");
}

TEST (CorrectionSchema, ResetPutsThePointsBackWithoutAddingAny)
{
    auto node = makeCorrectionNode();
    // Removes the last child first, so that index 4 still means the fifth point in the next call.
    node.removeChild (5);
    node.removeChild (4);
    for (int i = 0; i < 4; ++i)
    {
        node.getChild (i).setProperty (Keys::PointFreq, 777.0f);
        node.getChild (i).setProperty (Keys::PointGain, 3.0f);
    }
    // The reset goes by position: the four points left take the first four default frequencies.
    // The two removed ones are not created again.
    node.resetToDefaults (true, Ids::SavedToPreset);
    ASSERT_EQ (node.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (static_cast<float> (node.getChild (i).getProperty (Keys::PointFreq)), defaultTargetPointFrequencies[static_cast<std::size_t> (i)]);
        EXPECT_EQ (static_cast<float> (node.getChild (i).getProperty (Keys::PointGain)), 0.0f);
    }

    // A seventh point is left as it is.
    auto full = makeCorrectionNode();
    // Added as child 6, one past the six entries of the default table, so there is no default
    // position for it to return to.
    Node extra (Keys::CustomPointNode);
    extra.setProperty (Keys::PointFreq, 333.0f);
    extra.setProperty (Keys::PointGain, 2.0f);
    full.addChild (extra);
    // A changed regular point proves that the reset really ran; otherwise an untouched seventh
    // point would show nothing.
    full.getChild (0).setProperty (Keys::PointGain, -4.0f);
    full.resetToDefaults (true, Ids::SavedToPreset);
    EXPECT_EQ (static_cast<float> (full.getChild (0).getProperty (Keys::PointGain)), 0.0f);
    EXPECT_EQ (static_cast<float> (full.getChild (6).getProperty (Keys::PointFreq)), 333.0f);
    EXPECT_EQ (static_cast<float> (full.getChild (6).getProperty (Keys::PointGain)), 2.0f);
}

TEST (CorrectionSchema, RegisteredOncePerProcess)
{
    // An earlier test in the same process may have registered the type already, so nothing here
    // assumes an empty registry.
    registerCorrectionNodeType();
    const auto* first = NodeTypeRegistry::findNodeType (Keys::Qel3CorrectionNode);
    ASSERT_NE (first, nullptr);
    registerCorrectionNodeType();
    // The same address, not just an equal definition: pointers and references taken before a
    // repeated registration have to stay valid.
    EXPECT_EQ (NodeTypeRegistry::findNodeType (Keys::Qel3CorrectionNode), first);
    int listed = 0;
    // Counts the matches rather than asking whether the name is contained, so a double entry would
    // show.
    for (const auto& name : NodeTypeRegistry::getTypeNames())
        listed += name == Keys::Qel3CorrectionNode ? 1 : 0;
    EXPECT_EQ (listed, 1);

    // Two nodes share the definitions; the first one's points register their type.
    const Node a (Keys::Qel3CorrectionNode), b (Keys::Qel3CorrectionNode);
    // Compares pointers, so a copy of the definitions for each node would fail.
    EXPECT_EQ (a.getTypeDefinition(), b.getTypeDefinition());
    EXPECT_TRUE (NodeTypeRegistry::getTypeNames().contains (Keys::CustomPointNode));
    EXPECT_EQ (a.getChild (0).getTypeDefinition(), b.getChild (0).getTypeDefinition());
}

TEST (CorrectionSchema, SessionRestoreTakesDefaultsForMissingKeysAndNeverTheScale)
{
    auto node = makeCorrectionNode();
    node.setProperty (Keys::Trim, -6.0f);
    node.setProperty (Keys::SmoothingType, "Max");
    node.getChild (1).setProperty (Keys::PointGain, 4.0f);
    // The saved tree follows the scope flags. ScaleRatioW and GammaCorrection belong to settings
    // alone and are left out, while CorrectionSpeaker is written even though it still has its
    // default.
    auto blob = node.createSavedTree (Ids::SavedToSession);
    EXPECT_FALSE (blob.hasProperty (Keys::ScaleRatioW));
    EXPECT_FALSE (blob.hasProperty (Keys::GammaCorrection));
    EXPECT_TRUE (blob.hasProperty (Keys::CorrectionSpeaker));
    blob.removeProperty (Keys::Trim, nullptr);
    blob.setProperty (Keys::ScaleRatioW, 2.5, nullptr); // a crafted blob

    auto restored = makeCorrectionNode();
    // Both keys start away from their defaults and from the saved values, so each outcome can be
    // told apart. Trim must end at 0, neither the old -12 nor the saved -6. ScaleRatioW must keep
    // 1.5, neither the 2.5 in the blob nor the default 1.
    restored.setProperty (Keys::Trim, -12.0f);
    restored.setProperty (Keys::ScaleRatioW, 1.5f);
    ASSERT_TRUE (restored.restoreFromTree (blob, Ids::SavedToSession));
    EXPECT_EQ (static_cast<float> (restored.getProperty (Keys::Trim)), 0.0f);
    EXPECT_EQ (restored.getProperty (Keys::SmoothingType).toString(), "Max");
    EXPECT_EQ (static_cast<float> (restored.getProperty (Keys::ScaleRatioW)), 1.5f);
    // Still six: the saved points take the place of the existing ones instead of being added after
    // them.
    ASSERT_EQ (restored.getNumChildren(), 6);
    EXPECT_EQ (static_cast<float> (restored.getChild (1).getProperty (Keys::PointGain)), 4.0f);
}

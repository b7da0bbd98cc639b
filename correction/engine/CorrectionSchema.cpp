/*
 * Declares the properties of the correction node and of its target point children: default, range,
 * display text and the places each value is stored. The register functions hand the two build
 * functions to the node type registry. The correction type also installs callbacks that create six
 * points with a new node and put them back to their defaults on a reset. A separate check tells
 * whether the children of a saved tree have the shape these points have.
 */
#include "correction/engine/CorrectionSchema.h"

#include "common/state/CorrectionIds.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/Node.h"
#include "common/state/StateIds.h"

#include <cmath>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace State = Common::State;
namespace Ids = Common::State::Ids;
namespace Keys = Common::State::CorrectionIds;
using Common::State::PropertyDefinition;

namespace
{
    // Where a property is stored: settings file, target-curve files, host session.
    PropertyDefinition scoped (PropertyDefinition d, bool settings, bool preset, bool session)
    {
        // Only the flags that differ from the base declaration are set.
        if (! session)
            d.attributes.set (Ids::SavedToSession, false);
        if (! preset)
            d.attributes.set (Ids::SavedToPreset, false);
        // Settings storage is off in the base declaration, while session and preset storage are
        // on. GammaCorrection (yes, no, no) therefore changes all three flags, and LowRange (no,
        // yes, yes) changes none.
        if (settings)
            d.attributes.set (Ids::SavedToSettings, true);
        return d;
    }

    // The category says nothing about storage: CorrectionSpeaker is internal yet saved to the
    // session, and ScaleRatioW is internal yet saved to the settings.
    PropertyDefinition internal (PropertyDefinition d) { return std::move (d).withCategory (Ids::Categories::Internal); }
    // Each trimming key below is scoped no, no, no, so its value is kept in none of the three
    // places and starts from its default.
    PropertyDefinition trimming (PropertyDefinition d) { return std::move (d).withCategory (Ids::Categories::Trimming); }

    juce::Array<juce::var> texts (std::initializer_list<const char*> values)
    {
        juce::Array<juce::var> result;
        for (const auto* v : values)
            result.add (juce::String (v));
        return result;
    }

    // Unlike the enums built from texts, the size enums hold an index. Index i stands for 512
    // shifted left by i, so 3 is 4096 and 5 is 16384; the loop count and irSizeNames have to keep
    // the same length and order.
    juce::Array<juce::var> irSizeIndices()
    {
        juce::Array<juce::var> result;
        for (int i = 0; i < 6; ++i)
            result.add (i);
        return result;
    }

    const juce::StringArray irSizeNames { "512", "1024", "2048", "4096", "8192", "16384" };

    // onReset reads entries 0 to 5 without a check of its own, so it depends on the length fixed
    // here. A list of four frequencies would gain two points at 1000 Hz.
    std::vector<float> sixFrequencies()
    {
        std::vector<float> frequencies (defaultTargetPointFrequencies.begin(), defaultTargetPointFrequencies.end());
        // Exactly six points, whatever the list: longer is cut, shorter padded.
        frequencies.resize (6, 1000.0f);
        return frequencies;
    }
} // namespace

juce::String gammaCorrectionText (const juce::var& value)
{
    const auto v = static_cast<double> (value);
    // Values that round to zero at two decimals lose their sign: 0.004 would otherwise read
    // "+0.00". Beyond that, 0.25 gives "+0.25" and -0.5 gives "-0.50", whose minus comes from the
    // number itself.
    if (std::abs (v) < 0.005)
        return "0.00";
    return (v > 0.0 ? "+" : "") + juce::String (v, 2);
}

void buildCorrectionSchema (State::NodeTypeDefinition& type)
{
    // Short names for the three flags of scoped, which below always stand in the order settings,
    // preset, session.
    const auto yes = true, no = false;
    const auto speakerIds = State::monitorModelIds();
    const auto speakerNames = State::monitorModelImages();

    // Ids and names pair up by position, 15 of each, so an entry has to be added or moved in both
    // lists. The id is what the settings and sessions store and what the response is looked up by;
    // changing one orphans the values already saved.
    const juce::Array<juce::var> devices = texts ({ "Off", "OstraMM", "OstraMTM", "K22", "R17", "M48C", "M52C", "T714",
                                                    "V882", "R63", "Laptop15", "Phone61", "TV49", "TV26", "Car" });
    const juce::StringArray deviceNames { "Off", "Ostra Micro Monitor", "Ostra MTM", "80s Nearfield K22",
                                          "High End Midfield R17", "Small Nearfield M48C", "Mid Nearfield M52C",
                                          "Mid Nearfield T714", "Hi-Fi Bookshelf V882", "Hi-Fi Floorstander R63",
                                          "15\" Laptop", "6.1\" Smartphone", "49\" LCD TV", "26\" LCD TV", "Car Stereo" };

    type.properties.clear();
    // Room for the 41 keys added below. It only avoids regrowth, so a further key works without
    // changing it.
    type.properties.reserve (41);
    auto add = [&type] (const juce::Identifier& key, PropertyDefinition definition) {
        type.properties.insert_or_assign (key, std::move (definition));
    };

    add (Keys::GammaCorrection, scoped (PropertyDefinition::makeFloat32 (0.0f, -1.0f, 1.0f, 0.0f), yes, no, no).withDisplayText (gammaCorrectionText));
    add (Keys::ViewedMainPanelId, scoped (PropertyDefinition::makeEnum ("PanelPlay", texts ({ "PanelPlay", "PanelEdit" })), no, no, yes));
    add (Keys::RTAEnabled, scoped (PropertyDefinition::makeBool (false), yes, no, yes));
    // The upper limit 5 is the index of the last of the six points that onCreate adds; -1 means
    // none is selected.
    add (Keys::SelectedCustomPoint, scoped (PropertyDefinition::makeInt32 (-1, -1, 5), no, no, yes));
    add (Keys::IsCalculatingFilter, internal (scoped (PropertyDefinition::makeBool (false), no, no, no)));
    add (Keys::CorrectionSpeaker, internal (scoped (PropertyDefinition::makeEnum (State::defaultMonitorModelId(), speakerIds, speakerNames), no, no, yes)));
    add (Keys::CurveEnabledBeforeL, scoped (PropertyDefinition::makeBool (true), yes, no, yes));
    add (Keys::CurveEnabledBeforeR, scoped (PropertyDefinition::makeBool (true), yes, no, yes));
    add (Keys::CurveEnabledAfterL, scoped (PropertyDefinition::makeBool (true), yes, no, yes));
    add (Keys::CurveEnabledAfterR, scoped (PropertyDefinition::makeBool (true), yes, no, yes));
    add (Keys::CurveEnabledTarget, scoped (PropertyDefinition::makeBool (true), yes, no, yes));
    add (Keys::AfterFFT, internal (scoped (PropertyDefinition::makeAudioBuffer(), no, no, no)));
    add (Keys::MaxAllowableTrim, internal (scoped (PropertyDefinition::makeFloat32 (0.0f, -30.0f, 0.0f, 0.0f), no, no, yes)));
    // Kept in the settings file only, so the interface size does not travel with a session.
    // CorrectionContext::initialiseScale reads both ratios.
    add (Keys::ScaleRatioW, internal (scoped (PropertyDefinition::makeFloat32 (1.0f, 0.5f, 3.0f, 0.0f), yes, no, no)));
    add (Keys::ScaleRatioH, internal (scoped (PropertyDefinition::makeFloat32 (1.0f, 0.5f, 3.0f, 0.0f), yes, no, no)));
    // Texts from sessions and the settings file are bounded: no file name is
    // longer, and every instance reads the settings file.
    add (Keys::Measurement, scoped (PropertyDefinition::makeText ("", {}, maxMeasurementNameChars), yes, no, yes));
    // The spectra are not stored. Settings and session keep the measurement's name, and its
    // binding loads the spectra again from that.
    add (Keys::MeasurementFFT, internal (scoped (PropertyDefinition::makeAudioBuffer(), no, no, no)));
    add (Keys::VirtualMonitoringResponse, internal (scoped (PropertyDefinition::makeVMResponse(), no, no, no)));
    // The filter's latency, phase and samples are stored nowhere; they are written again with each
    // filter result. The full int range means the schema does not limit the latency.
    add (Keys::FilterIRLatency, internal (scoped (PropertyDefinition::makeInt32 (0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), no, no, no)));
    add (Keys::FilterIRPhase, internal (scoped (PropertyDefinition::makeEnum (0, { 0, 1 }), no, no, no)));
    add (Keys::FilterIR, internal (scoped (PropertyDefinition::makeAudioBuffer(), no, no, no)));
    add (Keys::IRWidth, internal (scoped (PropertyDefinition::makeFloat32 (1.0f, 0.0f, 1.0f, 0.0f), no, no, no)));
    add (Keys::Target, scoped (PropertyDefinition::makeText ("", {}, maxTargetNameChars), yes, no, yes));
    add (Keys::VirtualMonitoring, scoped (PropertyDefinition::makeEnum ("Off", devices, deviceNames), yes, no, yes));
    // CombinedLR, SmoothingType, LowRange and HighRange are the only keys of this node with preset
    // scope, so they are what a target-curve file can carry of it besides the points.
    add (Keys::CombinedLR, scoped (PropertyDefinition::makeBool (false), no, yes, yes));
    add (Keys::SmoothingType, scoped (PropertyDefinition::makeEnum ("Med", texts ({ "Min", "Med", "Max" }), { "Sharp", "Default", "Broad" }), no, yes, yes));
    // Saved with the session but not in the settings, so a new instance starts with the correction
    // on, whatever another instance was set to.
    add (Keys::CorrectionEnabled, scoped (PropertyDefinition::makeBool (true), no, no, yes));
    // LowRange ends at 200 Hz, where HighRange begins, so the lower limit can never pass the upper
    // one. The defaults span the whole 20 Hz to 20 kHz.
    add (Keys::LowRange, scoped (PropertyDefinition::makeFloat32 (20.0f, 20.0f, 200.0f, 0.0f), no, yes, yes)
                             .withAttribute (Ids::MidPoint, 60.0f)
                             .withDisplayText (State::makeFrequencyText (1)));
    add (Keys::HighRange, scoped (PropertyDefinition::makeFloat32 (20000.0f, 200.0f, 20000.0f, 0.0f), no, yes, yes)
                              .withAttribute (Ids::MidPoint, 2000.0f)
                              .withDisplayText (State::makeFrequencyText (1)));
    // The upper limit of 0 dB means that trim only attenuates. MaxAllowableTrim has the same
    // range.
    add (Keys::Trim, scoped (PropertyDefinition::makeFloat32 (0.0f, -30.0f, 0.0f, 0.0f), no, no, yes)
                         .withDisplayText (State::makeDecibelText (1, -144.0f, false)));
    add (Keys::MeterPreOrPost, scoped (PropertyDefinition::makeEnum ("Post", texts ({ "Pre", "Post" }), { "PRE", "POST" }), yes, no, yes));
    add (Keys::MeterType, scoped (PropertyDefinition::makeEnum ("Peak", texts ({ "Peak", "RMS", "LUFSAndDR" }), { "PEAK", "RMS", "LUFS-S & DR" }), yes, no, yes));
    add (Keys::PhaseType, scoped (PropertyDefinition::makeEnum ("Natural", texts ({ "Linear", "Natural" })), yes, no, yes));
    add (Keys::RTANumPoints, trimming (scoped (PropertyDefinition::makeInt32 (12, 8, 15), no, no, no)));
    add (Keys::RTAOverlap, trimming (scoped (PropertyDefinition::makeInt32 (6, 1, 16), no, no, no)));
    add (Keys::RTAAveraging, trimming (scoped (PropertyDefinition::makeFloat32 (0.4f, 0.0f, 1.0f, 0.0f), no, no, no)));
    add (Keys::RTARelease, trimming (scoped (PropertyDefinition::makeFloat32 (500.0f, 0.0f, 2000.0f, 0.0f), no, no, no))
                               .withDisplayText (State::makeMillisecondsText()));
    add (Keys::RTASlope, trimming (scoped (PropertyDefinition::makeFloat32 (3.0f, -9.0f, 9.0f, 0.0f), no, no, no)));
    add (Keys::CurveSmoothing, trimming (scoped (PropertyDefinition::makeFloat32 (0.25f, 0.0f, 2.0f, 0.0f), no, no, no)));
    // The defaults are indices, not sizes: 5 selects 16384 for natural phase, and 3 in the next
    // line selects 4096 for linear phase.
    add (Keys::IRSizeNatural, trimming (scoped (PropertyDefinition::makeEnum (5, irSizeIndices(), irSizeNames), no, no, no)));
    add (Keys::IRSizeLinear, trimming (scoped (PropertyDefinition::makeEnum (3, irSizeIndices(), irSizeNames), no, no, no)));

    const auto frequencies = sixFrequencies();
    // The list is captured by copy, since the callback is used after this function has returned.
    type.onCreate = [frequencies] (State::Node& node) {
        for (float hz : frequencies)
        {
            // The type has to be known before a node of it is built, and doing it here spares
            // whoever creates a correction node from registering the point type. The gain is not
            // written, so it keeps the schema's 0 dB.
            registerCustomPointNodeType();
            State::Node point (Keys::CustomPointNode);
            point.setProperty (Keys::PointFreq, hz);
            node.addChild (point);
        }
    };
    type.onReset = [frequencies] (State::Node& node) {
        // Stays within both the children and the six frequencies. With fewer than six points the
        // missing ones are not added, and children past the sixth are left alone.
        const int count = std::min (6, node.getNumChildren());
        for (int i = 0; i < count; ++i)
        {
            auto point = node.getChild (i);
            point.setProperty (Keys::PointFreq, frequencies[static_cast<std::size_t> (i)]);
            // Written explicitly, unlike in onCreate, because an existing point may hold an edited
            // gain.
            point.setProperty (Keys::PointGain, 0.0f);
        }
    };
}

// The two point keys do not go through scoped, so they keep the base storage: session and preset,
// not settings.
void buildCustomPointSchema (State::NodeTypeDefinition& type)
{
    type.properties.clear();
    type.properties.insert_or_assign (Keys::PointFreq, PropertyDefinition::makeFloat32 (1000.0f, 20.0f, 20000.0f, 0.0f)
                                                           .withAttribute (Ids::MidPoint, 1000.0f)
                                                           .withDisplayText (State::makeFrequencyText (1)));
    type.properties.insert_or_assign (Keys::PointGain, PropertyDefinition::makeFloat32 (0.0f, -6.0f, 6.0f, 0.0f)
                                                           .withDisplayText (State::makeDecibelText (1, -144.0f, false)));
}

namespace
{
    // Accepts text as well as numeric types, because a ValueTree read from XML holds its
    // properties as strings. Only the kind of value is judged, not whether it lies in the key's
    // range.
    bool isNumber (const juce::var& value)
    {
        if (value.isString())
        {
            const auto text = value.toString().trim();
            // The character test comes first because getDoubleValue turns unreadable text into 0,
            // which would pass as finite. So " -3.5 " is accepted, while an empty text, "abc" and
            // "nan" are refused.
            return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && std::isfinite (text.getDoubleValue());
        }
        // Void, array, object and binary values fail the type tests; a double that is NaN or
        // infinite fails the last one.
        return (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()) && std::isfinite (static_cast<double> (value));
    }
} // namespace

// Checks structure only: the number of children, their type, that they have no children of their
// own, and that their values are numbers. Neither ranges nor the order of the frequencies are
// looked at.
bool hasTargetPointsOfSchemaShape (const juce::ValueTree& savedTree)
{
    if (savedTree.getNumChildren() != static_cast<int> (defaultTargetPointFrequencies.size()))
        return false;
    for (const auto& point : savedTree)
    {
        if (! point.hasType (Keys::CustomPointNode) || point.getNumChildren() != 0)
            return false;
        // A missing key is accepted; only a value that is present and not a number rejects the
        // tree.
        for (const auto& key : { Keys::PointFreq, Keys::PointGain })
            if (const auto* value = point.getPropertyPointer (key); value != nullptr && ! isNumber (*value))
                return false;
    }
    return true;
}

// Has to run before the root node is built; makeCorrectionContextDescriptor calls it first for
// that reason.
void registerCorrectionNodeType()
{
    State::NodeTypeRegistry::registerNodeType (Keys::Qel3CorrectionNode, buildCorrectionSchema);
}

// Called by onCreate ahead of each point it builds, so it runs repeatedly, always with the same
// key and builder.
void registerCustomPointNodeType()
{
    State::NodeTypeRegistry::registerNodeType (Keys::CustomPointNode, buildCustomPointSchema);
}

} // namespace Zo::Products::Qel3::Correction::Engine

#include "common/state/CorrectionIds.h"
#include "common/state/ValueTreeController.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/MeasurementSelection.h"

#include <gtest/gtest.h>

#include <map>

using namespace Zo::Products::Qel3::Correction::Engine;
using namespace Zo::Products::Qel3::Common::State;
namespace Keys = CorrectionIds;

namespace
{
    RefCountedAudioBuffer::Ptr makeSpectra (float level)
    {
        juce::AudioBuffer<float> buffer (2, 32768);
        buffer.clear();
        buffer.setSample (0, 0, level);
        return new RefCountedAudioBuffer (std::move (buffer), 48000.0);
    }

    struct Fixture
    {
        static juce::Identifier correctionType()
        {
            registerCorrectionNodeType();
            return Keys::Qel3CorrectionNode;
        }

        Fixture()
        {
            // The binding on `Measurement` runs at once, as the processor's does.
            controller.addUpdateFunction ({ Keys::Measurement }, [this] { selection.measurementChanged (node); }, false, true);
        }

        float loadedLevel() const
        {
            auto spectra = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
            return spectra != nullptr && spectra->buffer.getNumSamples() > 0 ? spectra->buffer.getSample (0, 0) : -1.0f;
        }

        std::map<juce::String, float> files { { "Room A", 0.1f }, { "Room B", 0.2f } };
        std::vector<juce::String> asked;
        Node node { correctionType() };
        MeasurementSelection selection { [this] (const juce::String& name) -> std::optional<MeasurementSelection::Loaded>
        {
            asked.push_back (name);
            const auto found = files.find (name);
            if (found == files.end())
                return std::nullopt;
            return MeasurementSelection::Loaded { makeSpectra (found->second), name == "Room A" ? "1F6F553E51A1402A93C6AE298FB151FF"
                                                                                                 : "6C07E89AE195472DB32793538A56F75E" };
        } };
        ValueTreeController controller { nullptr, node };
    };
} // namespace

TEST (MeasurementSelection, LoadsTheNamedMeasurementWithItsSpeaker)
{
    Fixture f;
    EXPECT_TRUE (f.asked.empty());  // no name stored: nothing to load
    f.node.setProperty (Keys::Measurement, "Room A");
    EXPECT_EQ (f.loadedLevel(), 0.1f);
    EXPECT_EQ (f.node.getProperty (Keys::CorrectionSpeaker).toString(), "1F6F553E51A1402A93C6AE298FB151FF");
    f.node.setProperty (Keys::Measurement, "Room B");
    EXPECT_EQ (f.loadedLevel(), 0.2f);
    EXPECT_EQ (f.node.getProperty (Keys::CorrectionSpeaker).toString(), "6C07E89AE195472DB32793538A56F75E");
    EXPECT_EQ (f.selection.getLoadedName(), "Room B");
}

TEST (MeasurementSelection, AFailedLoadPutsBackTheNameOfTheDataInForce)
{
    Fixture f;
    f.node.setProperty (Keys::Measurement, "Room A");
    f.node.setProperty (Keys::Measurement, "Deleted Room");
    EXPECT_EQ (f.node.getProperty (Keys::Measurement).toString(), "Room A");
    EXPECT_EQ (f.loadedLevel(), 0.1f);
    EXPECT_EQ (f.node.getProperty (Keys::CorrectionSpeaker).toString(), "1F6F553E51A1402A93C6AE298FB151FF");
    // Putting the name back loads nothing again.
    EXPECT_EQ (f.asked, (std::vector<juce::String> { "Room A", "Deleted Room" }));

    // Before any measurement has loaded there is no name to show.
    Fixture fresh;
    fresh.node.setProperty (Keys::Measurement, "Deleted Room");
    EXPECT_EQ (fresh.node.getProperty (Keys::Measurement).toString(), "");
    EXPECT_EQ (fresh.loadedLevel(), -1.0f);
}

/*
 * Checks the functions that turn spectra, target points and analyser values into curves. A maker
 * takes its input and returns a callback, which fills one dB value per frequency, or returns an
 * empty callback when the input is unusable. The tests build the input, evaluate the callback over
 * a logarithmic axis and compare the extremes, so one pair of bounds speaks for the whole curve.
 * The callbacks own what they need: the source may change or go after the maker has returned.
 */
#include "correction/editor/graph/ResponseCurves.h"

#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/VMResponse.h"
#include "correction/engine/CorrectionSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Zo::Products::Qel3::Common::Components;
using namespace Zo::Products::Qel3::Common::State;
namespace Keys = CorrectionIds;

namespace
{
// Registration comes before construction, because the tests count on a fresh node arriving with
// its six point children and default properties.
Node makeCorrectionNode()
{
    Zo::Products::Qel3::Correction::Engine::registerCorrectionNodeType();
    return Node (Keys::Qel3CorrectionNode);
}

// One frequency per pixel column of a 964-pixel log axis from 20 Hz to 20 kHz.
std::vector<float> columnFrequencies (int columns = 964)
{
    std::vector<float> f ((size_t) columns);
    // The exponent runs from 0 to 1, so the first column is 20 Hz, the last 20 kHz, and neighbours
    // lie about 0.72 % apart. At least two columns are needed, since columns - 1 is the divisor.
    for (int i = 0; i < columns; ++i)
        f[(size_t) i] = (float) (20.0 * std::pow (1000.0, (double) i / (columns - 1)));
    return f;
}

// Runs a curve over the frequencies. The fill value 12345 is far outside the expected dB range, so
// a column the curve leaves unwritten shows up in maximum().
std::vector<float> evaluate (const CurveDataFunction& data, const std::vector<float>& frequencies)
{
    // The curve hands over more room than the columns need.
    std::vector<float> values (frequencies.size() + 128, 12345.0f);
    data (frequencies, values);
    // Drops the 128 surplus entries, which would otherwise bring the fill value into the extremes.
    values.resize (frequencies.size());
    return values;
}

// A spectrum buffer whose selected samples hold `value` and every other sample `other`.
juce::var spectrumBuffer (int channels, int samples, float value, int stride = 1, float other = 0.0f)
{
    juce::AudioBuffer<float> audio (channels, samples);
    // With stride 2 the even samples get `value` and the odd ones `other`; with stride 1 `other`
    // is unused. Zero channels or samples skip the loops and give an empty buffer.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, i % stride == 0 ? value : other);
    return juce::var (new RefCountedAudioBuffer (std::move (audio), 48000.0));
}

// Both helpers dereference the iterator they find, so the vector must not be empty.
float maximum (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); }
float minimum (const std::vector<float>& v) { return *std::min_element (v.begin(), v.end()); }
} // namespace

TEST (ResponseCurves, MeasuredAndPredictedChannelsAtTheReferenceLevel)
{
    // The measured spectrum is packed: only even indices are magnitudes, so
    // huge odd values (imaginary parts, Nyquist) must not show.
    struct Case
    {
        const char* name;
        bool before;
        juce::var buffer;
        float smoothing;
        // The measured curve is drawn 40 dB higher than the predicted one: a magnitude of 0.01 is
        // -40 dB, which reads 0 dB before correction and -40 dB after it. Smoothing a constant
        // spectrum must not move it.
        float expectedDb;
    };
    const Case cases[] = {
        { "before, 0.01 everywhere", true, spectrumBuffer (2, 8192, 0.01f, 2, 1000.0f), 0.0f, 0.0f },
        { "before, smoothed", true, spectrumBuffer (2, 8192, 0.01f, 2, 1000.0f), 1.0f, 0.0f },
        { "after, 0.01 everywhere", false, spectrumBuffer (2, 16384, 0.01f), 0.0f, -40.0f },
        { "after, unity", false, spectrumBuffer (2, 16384, 1.0f), 0.5f, 0.0f },
    };
    const auto frequencies = columnFrequencies();
    for (const auto& c : cases)
        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (juce::String (c.name) + ", channel " + juce::String (channel));
            const auto data = c.before ? makeBeforeCurveData (c.buffer, channel, c.smoothing)
                                       : makeAfterCurveData (c.buffer, channel, c.smoothing);
            ASSERT_TRUE (data);
            const auto values = evaluate (data, frequencies);
            // Minimum and maximum together hold all 964 columns within 0.001 dB of the expected
            // level.
            EXPECT_NEAR (minimum (values), c.expectedDb, 1.0e-3);
            EXPECT_NEAR (maximum (values), c.expectedDb, 1.0e-3);
        }
}

TEST (ResponseCurves, SmoothingSpreadsANarrowPeak)
{
    juce::AudioBuffer<float> audio (1, 16384);
    audio.clear();
    // A floor of 0.01, or -40 dB, under the single peak of 1.0, or 0 dB.
    for (int i = 0; i < 16384; ++i)
        audio.setSample (0, i, 0.01f);
    audio.setSample (0, 341, 1.0f); // bin 341 of 16384 at 48 kHz: about 500 Hz
    const juce::var buffer (new RefCountedAudioBuffer (std::move (audio), 48000.0));

    const std::vector<float> around { 400.0f, 500.0f, 600.0f, 800.0f };
    const auto raw = evaluate (makeAfterCurveData (buffer, 0, 0.0f), around);
    const auto smoothed = evaluate (makeAfterCurveData (buffer, 0, 1.0f), around);

    EXPECT_NEAR (raw[1], 0.0f, 1.0e-3);     // the peak column shows the peak
    EXPECT_NEAR (raw[3], -40.0f, 1.0e-3);   // an octave away it is gone
    EXPECT_LT (smoothed[1], -10.0f);        // averaged over an octave
    // 600 Hz is about a quarter of an octave above the peak, near enough for the smoothing to lift
    // it off the -40 dB floor.
    EXPECT_GT (smoothed[2], -40.0f + 0.1f); // and spread to its neighbours
}

TEST (ResponseCurves, MissingOrMalformedMeasurementsGiveNoCurve)
{
    // A var that holds text, not a buffer object; the empty braces below pass a void var.
    const juce::var notABuffer ("AudioBuffer");
    EXPECT_FALSE (makeBeforeCurveData ({}, 0, 0.0f));
    EXPECT_FALSE (makeBeforeCurveData (notABuffer, 0, 0.0f));
    EXPECT_FALSE (makeAfterCurveData (spectrumBuffer (0, 0, 0.0f), 0, 0.0f));
    EXPECT_FALSE (makeAfterCurveData (spectrumBuffer (2, 0, 0.0f), 0, 0.0f));
    // The packed layout takes two samples per bin, so one sample is half a bin.
    EXPECT_FALSE (makeBeforeCurveData (spectrumBuffer (2, 1, 0.01f), 0, 0.0f)); // no whole bin

    // The channel must exist in the buffer: a mono measurement gives a curve for channel 0 and
    // none for channel 1.
    const auto mono = spectrumBuffer (1, 512, 0.01f);
    EXPECT_TRUE (makeBeforeCurveData (mono, 0, 0.0f));
    EXPECT_FALSE (makeBeforeCurveData (mono, 1, 0.0f));
}

TEST (ResponseCurves, CurvesKeepTheirInputsWhenTheNodeChanges)
{
    auto node = makeCorrectionNode();
    node.setProperty (Keys::AfterFFT, spectrumBuffer (2, 1024, 1.0f));
    const auto data = makeAfterCurveData (node.getProperty (Keys::AfterFFT), 0, 0.0f);
    const auto edit = makeEditTargetCurveData (node);

    // Replaces the spectrum, raises a gain and leaves five points. A curve that read the node on
    // evaluation would lose its data or show the new gain instead of 0 dB.
    node.setProperty (Keys::AfterFFT, juce::var());
    node.getChild (2).setProperty (Keys::PointGain, 6.0f);
    node.removeChild (5);

    EXPECT_NEAR (maximum (evaluate (data, columnFrequencies())), 0.0f, 1.0e-3);
    EXPECT_NEAR (maximum (evaluate (edit, columnFrequencies())), 0.0f, 1.0e-3);
}

TEST (ResponseCurves, TargetCurvesFollowTheSixPoints)
{
    const auto frequencies = columnFrequencies();
    auto node = makeCorrectionNode();
    ASSERT_EQ (node.getNumChildren(), 6);

    {
        SCOPED_TRACE ("all gains 0 dB, no virtual device");
        for (const auto& values : { evaluate (makeEditTargetCurveData (node), frequencies),
                                    evaluate (makePlayTargetCurveData (node, 44100.0), frequencies) })
        {
            EXPECT_NEAR (minimum (values), 0.0f, 1.0e-3);
            EXPECT_NEAR (maximum (values), 0.0f, 1.0e-3);
        }
    }

    node.getChild (2).setProperty (Keys::PointGain, 6.0f);
    const auto edit = evaluate (makeEditTargetCurveData (node), frequencies);
    const auto play = evaluate (makePlayTargetCurveData (node, 44100.0), frequencies);
    // The edit curve is shaped on dB gains, the play curve on linear gains.
    EXPECT_NEAR (maximum (edit), 4.0f, 0.05f);
    // Both peaks reach about two thirds of the way to the 6 dB point. In dB that is 4.0; in linear
    // gain it is 1 + 2/3 x (1.995 - 1) = 1.66, which is 4.4 dB.
    EXPECT_NEAR (maximum (play), 4.4f, 0.1f);
    const auto peakAt = frequencies[(size_t) (std::max_element (edit.begin(), edit.end()) - edit.begin())];
    // The logarithm to base 2 gives the distance in octaves, so the peak may lie up to half an
    // octave from the point's frequency.
    EXPECT_NEAR (std::log2 (peakAt / (float) node.getChild (2).getProperty (Keys::PointFreq)), 0.0f, 0.5f);
}

TEST (ResponseCurves, PlayTargetThroughAVirtualDevice)
{
    const auto frequencies = columnFrequencies();
    auto node = makeCorrectionNode();
    // One lowered point keeps the target from being flat, so the comparisons run against a curve
    // with a shape.
    node.getChild (1).setProperty (Keys::PointGain, -3.0f);
    const auto withoutDevice = evaluate (makePlayTargetCurveData (node, 48000.0), frequencies);

    node.setProperty (Keys::VirtualMonitoringResponse,
                      juce::var (new VMResponse (80.0f, 1.0f, { { 20.0f, 80.0f }, { 1000.0f, 80.0f }, { 20000.0f, 80.0f } })));
    const auto flatDevice = evaluate (makePlayTargetCurveData (node, 48000.0), frequencies);
    // The device reads 80 throughout, equal to its first argument, so it must add nothing. The
    // assertion stops at the first column that differs.
    for (size_t i = 0; i < frequencies.size(); ++i)
        ASSERT_NEAR (flatDevice[i], withoutDevice[i], 1.0e-3) << frequencies[i] << " Hz";

    // A device 6 dB up above 1 kHz lifts the top of the target by 6 dB.
    node.setProperty (Keys::VirtualMonitoringResponse,
                      juce::var (new VMResponse (80.0f, 1.0f, { { 20.0f, 80.0f }, { 1000.0f, 80.0f }, { 1100.0f, 86.0f }, { 20000.0f, 86.0f } })));
    const auto tilted = evaluate (makePlayTargetCurveData (node, 48000.0), frequencies);
    // At 20 kHz the device reads 86 against 80, hence +6 dB; at 20 Hz it still reads 80, hence no
    // change.
    EXPECT_NEAR (tilted.back() - withoutDevice.back(), 6.0f, 0.05f);
    EXPECT_NEAR (tilted.front() - withoutDevice.front(), 0.0f, 0.05f);
}

TEST (ResponseCurves, PointsSilencedInThePlayTarget)
{
    auto node = makeCorrectionNode();
    for (int i = 0; i < 6; ++i)
        node.getChild (i).setProperty (Keys::PointGain, -6.0f); // the lowest the key allows
    const auto values = evaluate (makePlayTargetCurveData (node, 44100.0), columnFrequencies());
    // Six equal gains must join without ripple between the points.
    EXPECT_NEAR (maximum (values), -6.0f, 1.0e-2);
    EXPECT_NEAR (minimum (values), -6.0f, 1.0e-2);
}

TEST (ResponseCurves, TargetsNeedExactlySixPoints)
{
    auto node = makeCorrectionNode();
    // The extra point's type has to be registered before a node of it is built.
    Zo::Products::Qel3::Correction::Engine::registerCustomPointNodeType();
    node.addChild (Node (Keys::CustomPointNode));
    EXPECT_FALSE (makeEditTargetCurveData (node));
    EXPECT_FALSE (makePlayTargetCurveData (node, 44100.0));

    // Removing the added child brings the count back to six, removing the first makes it five:
    // seven and five points are both refused.
    node.removeChild (6);
    node.removeChild (0);
    EXPECT_FALSE (makeEditTargetCurveData (node));
    EXPECT_FALSE (makePlayTargetCurveData (node, 44100.0));
}

TEST (ResponseCurves, AnalyserShowsTheLoudestBinOfEachColumnInDecibels)
{
    // 4096 points at 48 kHz: value k at k x 24000 / 4096 Hz.
    std::vector<float> spectrum (4096, -200.0f);
    const auto silent = evaluate (makeRtaCurveData (spectrum.data(), 4096, 48000.0), columnFrequencies());
    EXPECT_LT (maximum (silent), -78.0f); // below the analyser graph's floor: no area

    spectrum[171] = -20.0f; // about 1002 Hz
    // Taken while entry 171 holds -20 dB. 171 x 24000 / 4096 is about 1002 Hz.
    const auto data = makeRtaCurveData (spectrum.data(), 4096, 48000.0);
    spectrum[171] = -200.0f; // the curve holds its own copy
    const auto frequencies = columnFrequencies();
    const auto values = evaluate (data, frequencies);
    // Compared as an exact float: the peak must come through unaveraged, although its column may
    // cover neighbours at -200 dB.
    EXPECT_FLOAT_EQ (maximum (values), -20.0f);
    const auto column = std::max_element (values.begin(), values.end()) - values.begin();
    EXPECT_NEAR (frequencies[(size_t) column], 1002.0f, 10.0f);
    // Without data there is no curve, as with the other makers.
    EXPECT_FALSE (makeRtaCurveData (nullptr, 0, 48000.0));
}

#include "analysis/engine/AnalysisEngine.h"
#include "dsp/analysis/MeasurementAnalyser.h"

#include "tests/analysis/engine/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
// A sparse room response: (delay in samples, gain) pairs.
struct Tap
{
    int delay;
    float gain;
};

constexpr float roomGain = 0.14125375f; // about -17 dB from monitor to microphone
constexpr int interfaceDelay = 400;     // output to input of the audio interface, beyond one block

const std::vector<Tap> leftRoom { { 0, 1.0f }, { 240, 0.5f }, { 700, -0.3f } };
const std::vector<Tap> rightRoom { { 35, 1.0f }, { 150, 0.4f }, { 900, 0.25f } };

double magnitude (const std::vector<Tap>& room, double frequency, double rate)
{
    std::complex<double> h;
    for (const auto& tap : room)
        h += std::polar (static_cast<double> (tap.gain * roomGain), -2.0 * juce::MathConstants<double>::pi * frequency * tap.delay / rate);
    return std::abs (h);
}
} // namespace

TEST (EndToEndCapture, SimulatedRoomYieldsItsOwnSpectrum)
{
    const double rate = 48000.0;
    const int blockSize = 256;
    AnalysisEngine engine;
    engine.prepareToPlay (rate, blockSize);

    // Everything the monitors played, to feed the room from.
    std::vector<float> playedL, playedR;
    playedL.reserve (700000);
    playedR.reserve (700000);
    auto heard = [&] (int64_t t) {
        float y = 0.0f;
        for (const auto* room : { &leftRoom, &rightRoom })
            for (const auto& tap : *room)
            {
                const int64_t from = t - interfaceDelay - tap.delay;
                if (from >= 0)
                    y += tap.gain * roomGain * (room == &leftRoom ? playedL : playedR)[static_cast<std::size_t> (from)];
            }
        return y;
    };

    engine.startCapture();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::unique_ptr<SweepSequence> plan;
    CaptureResult result = CaptureResult::Stopped;
    float lastProgress = 0.0f;

    for (int64_t t = 0; plan == nullptr && t < 20 * 48000; t += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, heard (t + i));
            buffer.setSample (1, i, 0.0f);
        }
        engine.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            playedL.push_back (buffer.getSample (0, i));
            playedR.push_back (buffer.getSample (1, i));
        }

        EngineMessage m;
        while (engine.popMessage (m))
        {
            if (m.type == EngineMessageType::CaptureProgress)
            {
                EXPECT_GE (m.progress, lastProgress);
                lastProgress = m.progress;
            }
            if (m.type == EngineMessageType::CaptureEnded)
            {
                plan = std::move (m.sequence);
                result = m.captureResult;
            }
        }
    }
    ASSERT_NE (plan, nullptr);
    ASSERT_EQ (result, CaptureResult::Complete);
    EXPECT_EQ (lastProgress, 1.0f);

    // The background noise of a silent room is silence.
    EXPECT_TRUE (std::all_of (plan->noise.begin(), plan->noise.end(), [] (float x) { return x == 0.0f; }));

    // As the engine hands them over: the four recordings of a monitor and its tail.
    const auto n = static_cast<std::size_t> (plan->getRecordingLength());
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto c = static_cast<std::size_t> (channel);
        std::vector<float> work (4 * n + plan->tails[c].size());
        for (std::size_t s = 0; s < 4; ++s)
            std::copy (plan->sweeps[s][c].begin(), plan->sweeps[s][c].end(), work.begin() + static_cast<std::ptrdiff_t> (s * n));
        std::copy (plan->tails[c].begin(), plan->tails[c].end(), work.begin() + static_cast<std::ptrdiff_t> (4 * n));

        auto analyser = std::make_unique<Zo::Lor::TK::MeasurementAnalyser>();
        analyser->prepare();
        analyser->setSampleRate (static_cast<float> (rate));
        ASSERT_EQ (analyser->addCapture (work.data(), static_cast<int32_t> (work.size())), Zo::Lor::TK::CaptureStatus::Ok) << channel;
        const auto spectrum = analyser->computeAverageResponse();
        ASSERT_EQ (spectrum.size(), 32768u);

        // The shape between 100 Hz and 10 kHz is the room's: the analyser
        // normalises the level, so compare against the median ratio.
        const auto& room = channel == 0 ? leftRoom : rightRoom;
        std::vector<double> deviations;
        for (int k = 70; k <= 6826; ++k)
        {
            const double f = k * rate / 32768.0;
            deviations.push_back (20.0 * std::log10 (spectrum[static_cast<std::size_t> (2 * k)] / magnitude (room, f, rate)));
        }
        const double worst = Zo::Testing::worstDeviationFromMedian (deviations);
        // The two rooms differ by up to 17 dB; the measured one is within a hair.
        EXPECT_LT (worst, 0.1) << channel;
    }
}

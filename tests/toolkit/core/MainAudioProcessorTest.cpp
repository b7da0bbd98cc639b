/*
 * Tests the buffering that lets MainAudioProcessor take host blocks of any length while its inner
 * processing sees blocks of 4 to 64 samples, in multiples of four. Recorder stands in for a real
 * processor: it leaves the audio as it is and notes what it was given, so the output must be the
 * input three samples later. That delay comes from an input FIFO that starts with three zeros;
 * after a block the fills of both FIFOs add up to three. The remaining tests cover MIDI timing,
 * latency, preparation, the output guard, bus layouts and allocations.
 */
#include "tests/support/AllocationGuard.h"
#include "toolkit/core/MainAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#if ZO_PIM_DENORMALS_MXCSR
    #include <xmmintrin.h>
#endif

using Zo::Testing::AllocationGuard;

namespace
{
// Passes audio through unchanged and records what the base hands it.
template <int Instance>
struct Recorder : Zo::Pim::MainAudioProcessor<4, 64, Instance, 2>
{
    using Base = Zo::Pim::MainAudioProcessor<4, 64, Instance, 2>;
    // An empty tag that does nothing but select the constructor with four channels.
    struct Quad
    {};

    Recorder() = default;
    // A derived processor may declare wider buses than the two buffered channels.
    explicit Recorder (Quad)
        : Base (typename Base::BusesProperties()
                    .withInput ("Input", juce::AudioChannelSet::quadraphonic(), true)
                    .withOutput ("Output", juce::AudioChannelSet::quadraphonic(), true))
    {
    }

    struct Event
    {
        // Counted from the start of the inner stream, the three leading zeros included; the next
        // field is relative to the inner block.
        long absolutePosition;
        int innerPosition;
        int innerLength;
    };

    void prepareInner (double rate, int maxInner) override
    {
        ++prepares;
        preparedRate = rate;
        preparedInner = maxInner;
        // Reserve so the audio-thread records do not allocate.
        innerLengths.reserve (4096);
        events.reserve (256);
    }
    void releaseInner() override { ++releases; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void resetInner() override { ++resets; }

    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        innerLengths.push_back (n);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            aligned = aligned && reinterpret_cast<uintptr_t> (buffer.getReadPointer (ch)) % 32 == 0;
        for (const auto m : midi)
            events.push_back ({ innerSamples + m.samplePosition, m.samplePosition, n });
#if ZO_PIM_DENORMALS_MXCSR
        // Compared with the whole mask, since both mode bits, flush-to-zero and
        // denormals-are-zero, have to be set.
        flushing = flushing && (_mm_getcsr() & 0x8040u) == 0x8040u;
#endif
        // Advanced after the events are recorded, because their positions count from the start of
        // this block.
        innerSamples += n;
    }

    int prepares = 0, releases = 0, resets = 0;
    double preparedRate = 0.0;
    int preparedInner = 0;
    std::vector<int> innerLengths;
    std::vector<Event> events;
    long innerSamples = 0;
    bool aligned = true;
    bool flushing = true;
};

using PluginRecorder = Recorder<2>;
using ProgramRecorder = Recorder<1>;

// Runs one host block of n samples whose channel c holds input(t, c).
template <typename Processor, typename Input>
std::vector<std::vector<float>> runBlock (Processor& p, long start, int n, Input input, juce::MidiBuffer& midi)
{
    // The input is asked by absolute time, start + i, so that consecutive calls form one
    // continuous signal. A length of 0 is allowed and gives empty channels.
    juce::AudioBuffer<float> buffer (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, input (start + i, ch));
    p.processBlock (buffer, midi);
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) n));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            out[(size_t) ch][(size_t) i] = buffer.getSample (ch, i);
    return out;
}

// Distinct, nonzero and well below the plug-in's output guard.
float ramp (long t, int ch) { return (float) (t % 4096 + 1) / 4096.0f * (ch == 0 ? 1.0f : -1.0f); }
} // namespace

TEST (MainAudioProcessor, WorkedFirstBlocksAfterPreparation)
{
    struct Case
    {
        int hostBlock;
        std::vector<int> innerLengths;
        int inputFill, outputFill;
    };
    // The input starts with three zeros. A block of 130 makes 133 samples, which run as 64 + 64 +
    // 4 = 132; one stays in the input, and 132 - 130 = 2 stay in the output. A block of 64 makes
    // 67: one inner block of 64 runs, three samples wait and the output is used up.
    for (const auto& c : { Case { 1, { 4 }, 0, 3 }, Case { 130, { 64, 64, 4 }, 1, 2 }, Case { 64, { 64 }, 3, 0 } })
    {
        PluginRecorder p;
        p.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        const auto out = runBlock (p, 0, c.hostBlock, ramp, midi);
        EXPECT_EQ (p.innerLengths, c.innerLengths) << c.hostBlock;
        EXPECT_EQ (p.getInputFill(), c.inputFill) << c.hostBlock;
        EXPECT_EQ (p.getOutputFill(), c.outputFill) << c.hostBlock;
        EXPECT_EQ (out[0][0], 0.0f) << "the first sample out is a processed zero";
    }
}

TEST (MainAudioProcessor, SingleSampleBlocksRunAFourSampleInnerBlockEveryFourth)
{
    PluginRecorder p;
    p.prepareToPlay (44100.0, 1);
    juce::MidiBuffer midi;
    // The first sample completes the three zeros to a block of four, of which one sample leaves
    // and three stay. The next three host blocks are served from those while the input fills to
    // three again, and the fifth triggers the second inner block.
    const std::vector<size_t> expectedInnerCounts { 1, 1, 1, 1, 2, 2, 2, 2, 3 };
    for (size_t i = 0; i < expectedInnerCounts.size(); ++i)
    {
        runBlock (p, (long) i, 1, ramp, midi);
        EXPECT_EQ (p.innerLengths.size(), expectedInnerCounts[i]) << "after block " << i;
        EXPECT_EQ (p.getInputFill() + p.getOutputFill(), 3);
    }
    for (const int n : p.innerLengths)
        EXPECT_EQ (n, 4);
}

TEST (MainAudioProcessor, OutputIsTheInputThreeSamplesLaterForAnyBlockSequence)
{
    // Includes host blocks longer than the prepared maximum, which pass in pieces.
    struct Case
    {
        int maxBlock;
        std::vector<int> blocks;
    };
    std::vector<Case> cases {
        { 256, { 1, 2, 3, 5, 64, 130, 256, 7, 4, 0, 1 } },
        { 64, { 64, 64, 63, 65, 1 } },
        { 7, { 7, 3, 7, 1, 6 } },
        { 32, { 100, 33, 1000, 5 } },
    };
    std::mt19937 rng (7);
    // Lengths run up to 600 with a prepared maximum of 512, so the random sequence includes
    // oversized and possibly empty blocks.
    Case random { 512, {} };
    for (int i = 0; i < 200; ++i)
        random.blocks.push_back (std::uniform_int_distribution<int> (0, 600) (rng));
    cases.push_back (random);

    for (const auto& c : cases)
    {
        PluginRecorder p;
        p.prepareToPlay (48000.0, c.maxBlock);
        juce::MidiBuffer midi;
        long t = 0;
        for (const int n : c.blocks)
        {
            const auto out = runBlock (p, t, n, ramp, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // Three samples of delay: at times 0 to 2 the source lies before the start,
                    // and zeros are expected. Exact equality is right here, as the samples are
                    // merely copied.
                    const long source = t + i - 3;
                    const float expected = source < 0 ? 0.0f : ramp (source, ch);
                    ASSERT_EQ (out[(size_t) ch][(size_t) i], expected) << "max " << c.maxBlock << " t " << t + i << " ch " << ch;
                }
            // Time runs on across the blocks, so a sample lost or doubled at a block boundary
            // shifts the ramp and fails the comparison.
            t += n;
            ASSERT_EQ (p.getInputFill() + p.getOutputFill(), 3);
        }
        for (const int n : p.innerLengths)
        {
            EXPECT_EQ (n % 4, 0);
            EXPECT_GE (n, 4);
            EXPECT_LE (n, 64);
        }
        EXPECT_TRUE (p.aligned);
        EXPECT_TRUE (p.flushing);
    }
}

TEST (MainAudioProcessor, MidiEventsArriveThreeSamplesLater)
{
    PluginRecorder first;
    first.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    runBlock (first, 0, 130, ramp, midi);
    ASSERT_EQ (first.events.size(), 1u);
    // 10 + 3 = 13, because the three zeros come first in the inner block.
    EXPECT_EQ (first.events[0].innerPosition, 13);
    EXPECT_EQ (first.events[0].innerLength, 64);

    // Across block sequences (and pieces of an oversized block) every event
    // reaches the inner stream at its host time + 3, inside its inner block.
    std::mt19937 rng (3);
    PluginRecorder p;
    // With a maximum of 50, a block of 120 samples has to be split into three pieces, and event
    // positions have to be carried over from piece to piece.
    p.prepareToPlay (48000.0, 50);
    long t = 0;
    std::vector<long> expected;
    for (int b = 0; b < 60; ++b)
    {
        const int n = std::uniform_int_distribution<int> (1, 120) (rng);
        juce::MidiBuffer blockMidi;
        for (int i = 0; i < n; ++i)
            if (std::uniform_int_distribution<int> (0, 9) (rng) == 0)
            {
                blockMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), i);
                expected.push_back (t + i + 3);
            }
        runBlock (p, t, n, ramp, blockMidi);
        t += n;
    }
    std::vector<long> arrived;
    for (const auto& e : p.events)
    {
        arrived.push_back (e.absolutePosition);
        EXPECT_GE (e.innerPosition, 0);
        EXPECT_LT (e.innerPosition, e.innerLength);
    }
    // Events still in the input FIFO have not arrived yet.
    while (! expected.empty() && expected.back() >= p.innerSamples)
        expected.pop_back();
    EXPECT_EQ (arrived, expected);
}

TEST (MainAudioProcessor, LatencyIsTheInnerLatencyPlusThree)
{
    PluginRecorder p;
    // The three samples are reported even before preparation and before an inner latency is set.
    EXPECT_EQ (p.getLatencySamples(), 3);
    p.setInnerLatency (0);
    EXPECT_EQ (p.getLatencySamples(), 3);
    p.setInnerLatency (256);
    EXPECT_EQ (p.getLatencySamples(), 259);
}

TEST (MainAudioProcessor, PreparationWithoutRateOrLengthIsIgnored)
{
    for (const auto& [rate, length] : { std::pair { 0.0, 512 }, std::pair { 48000.0, 0 }, std::pair { -1.0, 64 } })
    {
        PluginRecorder p;
        p.prepareToPlay (rate, length);
        EXPECT_FALSE (p.isPrepared());
        EXPECT_EQ (p.prepares, 0);

        // An unprepared processor leaves the host's block alone.
        juce::MidiBuffer midi;
        const auto out = runBlock (p, 0, 16, ramp, midi);
        // Sample 5 comes out at position 5, so there is not even the usual delay.
        EXPECT_EQ (out[0][5], ramp (5, 0));
        EXPECT_TRUE (p.innerLengths.empty());
    }

    PluginRecorder p;
    p.prepareToPlay (96000.0, 480);
    EXPECT_EQ (p.prepares, 1);
    EXPECT_EQ (p.preparedRate, 96000.0);
    // The inner code is told its own maximum of 64, not the host's 480.
    EXPECT_EQ (p.preparedInner, 64);
    EXPECT_EQ (p.getWorkSize(), 480);
    EXPECT_EQ (p.getSampleRate(), 96000.0);
    EXPECT_EQ (p.getBlockSize(), 480);
    p.prepareToPlay (96000.0, 481);
    // The work size is rounded up to a multiple of four: 480 stays as it is and 481 becomes 484.
    EXPECT_EQ (p.getWorkSize(), 484);
}

TEST (MainAudioProcessor, ResetAndReleaseStartTheFifosOver)
{
    PluginRecorder p;
    p.prepareToPlay (48000.0, 128);
    juce::MidiBuffer midi;
    // 3 + 37 = 40 samples run through completely, leaving the input empty and three samples in the
    // output. The reset has to turn this into the starting state, three in the input and none in
    // the output.
    runBlock (p, 0, 37, ramp, midi);

    p.reset();
    EXPECT_EQ (p.resets, 1);
    EXPECT_EQ (p.getInputFill(), 3);
    EXPECT_EQ (p.getOutputFill(), 0);
    // Time jumps to 100, so that leftovers of the first run would differ from the expected zeros
    // and from the new ramp.
    auto out = runBlock (p, 100, 8, ramp, midi);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[0][2], 0.0f);
    EXPECT_EQ (out[0][3], ramp (100, 0));

    p.releaseResources();
    EXPECT_EQ (p.releases, 1);
    EXPECT_FALSE (p.isPrepared());
    p.prepareToPlay (48000.0, 128);
    out = runBlock (p, 200, 8, ramp, midi);
    EXPECT_EQ (out[1][2], 0.0f);
    EXPECT_EQ (out[1][3], ramp (200, 1));
}

TEST (MainAudioProcessor, OutputGuardClearsRunawayBlocksOfThePluginOnly)
{
    struct Case
    {
        float sample;
        bool cleared;
        int block = 64;
        long at = 5; // host time of the odd sample
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The floats either side of the limit, which lies between two floats.
    auto justInside = static_cast<float> (PluginRecorder::outputGuardLimit);
    if (static_cast<double> (justInside) >= PluginRecorder::outputGuardLimit)
        justInside = std::nextafter (justInside, 0.0f);
    const float justOutside = std::nextafter (justInside, inf);
    // With a block of 63 and the sample at 58, it leaves at 61, behind the last full group of
    // four, which ends at 59. A guard that checks in groups of four has to look at the remaining
    // three samples too.
    for (const auto c : { Case { 31.6f, false }, Case { -31.6f, false }, Case { 31.63f, true }, Case { -40.0f, true },
                          Case { nan, true }, Case { inf, true }, Case { -inf, true }, Case { justInside, false },
                          Case { -justOutside, true },
                          // A block that is no multiple of four, the sample in its last few.
                          Case { justOutside, true, 63, 58 }, Case { nan, true, 63, 58 }, Case { justInside, false, 63, 58 } })
    {
        // The odd sample sits in the right channel and leaves three samples later.
        const auto out = static_cast<std::size_t> (c.at + 3);
        const auto block = static_cast<std::size_t> (c.block);
        auto input = [&] (long t, int ch) { return t == c.at && ch == 1 ? c.sample : 0.25f; };
        juce::MidiBuffer midi;

        PluginRecorder plugin;
        plugin.prepareToPlay (48000.0, c.block);
        const auto first = runBlock (plugin, 0, c.block, input, midi);
        if (c.cleared)
        {
            // Both channels are silenced over the whole block, though just one sample of the right
            // one was out of range.
            for (int ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < block; ++i)
                    ASSERT_EQ (first[(size_t) ch][i], 0.0f) << c.sample << " ch " << ch << " at " << i;
        }
        else
        {
            EXPECT_EQ (first[1][out], c.sample);
            EXPECT_EQ (first[0][out], 0.25f);
        }

        // The next block passes normally: the FIFOs were left alone.
        const auto second = runBlock (plugin, c.block, c.block, input, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < block; ++i)
                ASSERT_EQ (second[(size_t) ch][i], 0.25f) << c.sample;

        // The measurement program's instance passes everything.
        ProgramRecorder program;
        program.prepareToPlay (48000.0, c.block);
        const auto unguarded = runBlock (program, 0, c.block, input, midi);
        EXPECT_EQ (unguarded[0][out], 0.25f);
        // NaN is not equal to itself, so it needs a test of its own.
        if (std::isnan (c.sample))
            EXPECT_TRUE (std::isnan (unguarded[1][out]));
        else
            EXPECT_EQ (unguarded[1][out], c.sample);
    }
}

TEST (MainAudioProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    PluginRecorder p;
    // Accepted are mono and stereo with equal input and output; different counts, more than two
    // channels and disabled buses are refused.
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), true },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::create5point1(), Set::create5point1(), false },
                           Case { Set::stereo(), Set::quadraphonic(), false }, Case { Set::disabled(), Set::disabled(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (MainAudioProcessor, ChannelsBeyondTheBufferedOnesLeaveSilent)
{
    PluginRecorder p (PluginRecorder::Quad {});
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (4, 64);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
    // The first sample is one of the delay's zeros, while position 10 above already carries input.
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
    // These channels held 0.5 on entry, so silence shows that they were cleared and do not pass
    // the host's input on undelayed.
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 64), 0.0f);
}

TEST (MainAudioProcessor, NamesAndBoilerplate)
{
    PluginRecorder plugin;
    ProgramRecorder program;
    EXPECT_EQ (plugin.getName(), "Qel 3");
    EXPECT_EQ (program.getName(), "");
    EXPECT_EQ (plugin.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getNumPrograms(), 1);
    EXPECT_EQ (plugin.getCurrentProgram(), 0);
    EXPECT_EQ (plugin.getProgramName (0), "Default");
    EXPECT_EQ (program.getProgramName (0), "Default");
}

TEST (MainAudioProcessor, ProcessingAllocatesNothing)
{
    PluginRecorder p;
    p.prepareToPlay (48000.0, 256);
    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<juce::MidiBuffer> midis;
    // The block of 1000 exceeds the prepared 256, so the splitting into pieces is measured as
    // well. All buffers and events are made before the guard starts.
    for (const int n : { 1, 3, 130, 256, 1000, 64, 5 })
    {
        buffers.emplace_back (2, n);
        buffers.back().clear();
        midis.emplace_back();
        midis.back().addEvent (juce::MidiMessage::noteOn (1, 64, 0.7f), n / 2);
    }
    long allocations = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        AllocationGuard guard;
        p.processBlock (buffers[i], midis[i]);
        // Read directly after the call and checked after the loop, so that the test's own checks
        // are not counted.
        allocations += guard.count();
    }
    EXPECT_EQ (allocations, 0);
}

TEST (DenormalsGuard, SetsFlushToZeroAndRestoresTheMode)
{
#if ZO_PIM_DENORMALS_MXCSR
    const auto before = _mm_getcsr();
    // Clears both bits first, so that the test shows the guard's work even when the thread already
    // had them set.
    _mm_setcsr (before & ~0x8040u);
    {
        const Zo::Pim::DenormalsGuard guard;
        EXPECT_EQ (_mm_getcsr() & 0x8040u, 0x8040u);
        // Volatile makes the multiplication happen at run time, in the mode under test. The
        // product, about 1e-41, is below the smallest normal float of about 1.18e-38 and would
        // otherwise remain a nonzero denormal.
        volatile float tiny = 1.0e-38f;
        volatile float smaller = tiny * 1.0e-3f;
        EXPECT_EQ (smaller, 0.0f);
    }
    EXPECT_EQ (_mm_getcsr() & 0x8040u, 0u);
    // Gives the thread its former mode back for the tests that follow.
    _mm_setcsr (before);
#else
    GTEST_SKIP() << "no MXCSR on this machine";
#endif
}

#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/AudioProcessor.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;
using Zo::Products::Qel3::Correction::AudioProcessor;
namespace Keys = Zo::Products::Qel3::Common::State::CorrectionIds;

[[maybe_unused]] static const bool messageLoop = Zo::Testing::useMessageThread();

namespace
{
juce::var makeFilter (int channels, int length, double rate, float gain = 1.0f, int at = 0)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, at, gain);
    return juce::var (new RefCountedAudioBuffer (std::move (b), rate));
}

void setFilter (AudioProcessor& p, const juce::var& filter, int phase, int latency)
{
    auto& node = p.getCorrectionNode();
    node.setProperty (Keys::FilterIRLatency, latency);
    node.setProperty (Keys::FilterIRPhase, phase);
    node.setProperty (Keys::FilterIR, filter);
}

struct Runner
{
    AudioProcessor& p;
    juce::MidiBuffer midi;
    int64_t allocations = 0;

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& in)
    {
        juce::AudioBuffer<float> buffer (in);
        Zo::Testing::AllocationGuard guard;
        p.processBlock (buffer, midi);
        allocations += guard.count();
        return buffer;
    }

    juce::AudioBuffer<float> runConstant (float value, int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
        return run (b);
    }

    // Blocks of silence, with time for the module's worker, until the
    // output of a constant input settles on `expected`.
    // Blocks of silence, with time for the module's worker, until a filter
    // is switched in and no switch is under way.
    bool waitUntilSwitchedIn()
    {
        const auto& module = p.getModule();
        for (int i = 0; i < 5000; ++i)
        {
            if (module.hasFilter() && module.getSwapState() == Zo::Lor::FX::Qel3::Module::idle)
                return true;
            runConstant (0.0f, 256);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    bool settleOn (float input, float expected, float tolerance = 1e-5f)
    {
        for (int i = 0; i < 5000; ++i)
        {
            const auto out = runConstant (input, 256);
            if (std::abs (out.getSample (0, 255) - expected) < tolerance && std::abs (out.getSample (0, 0) - expected) < tolerance)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }
};
} // namespace

TEST (CorrectionProcessor, AcceptsOnlyStereoInAndOut)
{
    AudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), false },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::create5point1(), Set::create5point1(), false },
                           Case { Set::disabled(), Set::stereo(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ (p.getName(), "Qel 3");
    // The editor belongs to the plug-in's processor (the host test checks it).
    EXPECT_FALSE (p.hasEditor());
}

TEST (CorrectionProcessor, HostBlocksOfAnySizeComeOutDelayedByTheReportedLatency)
{
    AudioProcessor p;
    p.prepareToPlay (44100.0, 300);
    // The pass-through: a unit impulse at the host rate, loaded directly.
    EXPECT_EQ (p.getLatencySamples(), 3);
    Runner r { p, {}, 0 };
    // Until the pass-through is in, the module passes its input undelayed:
    // a settled output alone does not tell the two apart.
    ASSERT_TRUE (r.waitUntilSwitchedIn());
    ASSERT_TRUE (r.settleOn (1.0f, 1.0f));

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> in, out, outRight;
    for (int n : { 1, 3, 64, 65, 300, 17, 128, 4, 299, 2, 700 }) // 700: larger than prepared
    {
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            const float s = noise (rng);
            b.setSample (0, i, s);
            b.setSample (1, i, -s);
            in.push_back (s);
        }
        const auto o = r.run (b);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (o.getSample (0, i));
            outRight.push_back (o.getSample (1, i));
        }
    }
    for (std::size_t i = 3; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i], in[i - 3], 1e-6f) << i;
        ASSERT_NEAR (outRight[i], -in[i - 3], 1e-6f) << i;
    }
    EXPECT_EQ (r.allocations, 0);
}

TEST (CorrectionProcessor, WithNoFilterTheOutputIsTheInputDelayedByTheReportedLatency)
{
    // Sines at 1 kHz and at 22 kHz through the processor with no measurement:
    // the same level out, and their delay the reported latency.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        AudioProcessor p;
        p.prepareToPlay (rate, 256);
        Runner r { p, {}, 0 };
        ASSERT_TRUE (r.settleOn (1.0f, 1.0f));
        for (double frequency : { 1000.0, 22000.0 })
        {
            SCOPED_TRACE (frequency);
            const double w = 2.0 * M_PI * frequency / rate;
            const int total = 256 * 40;
            std::vector<float> out;
            for (int start = 0; start < total; start += 256)
            {
                juce::AudioBuffer<float> b (2, 256);
                for (int i = 0; i < 256; ++i)
                    for (int c = 0; c < 2; ++c)
                        b.setSample (c, i, static_cast<float> (0.5 * std::sin (w * (start + i))));
                const auto o = r.run (b);
                out.insert (out.end(), o.getReadPointer (0), o.getReadPointer (0) + 256);
            }
            // Over the second half, by least squares: out = a sin (w n) + b cos (w n)
            // = A sin (w (n - delay)); exact near Nyquist and for any window.
            double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
            for (int n = total / 2; n < total; ++n)
            {
                const double sn = std::sin (w * n), cn = std::cos (w * n), y = out[static_cast<std::size_t> (n)];
                ss += sn * sn;
                sc += sn * cn;
                cc += cn * cn;
                ys += y * sn;
                yc += y * cn;
            }
            const double det = ss * cc - sc * sc;
            const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
            EXPECT_NEAR (20.0 * std::log10 (std::hypot (a, b) / 0.5), 0.0, 0.05);
            const double period = rate / frequency;
            const double delay = std::fmod (-std::atan2 (b, a) / w + 10.0 * period, period);
            const double expected = std::fmod (static_cast<double> (p.getLatencySamples()), period);
            double difference = std::abs (delay - expected);
            difference = std::min (difference, period - difference);
            EXPECT_LT (difference, 0.01) << "delay " << delay << ", reported " << p.getLatencySamples();
        }
    }
}

TEST (CorrectionProcessor, OutputGuardClearsRunawayBlocks)
{
    AudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    Runner r { p, {}, 0 };
    // Before or after the pass-through impulse switches in.
    ASSERT_TRUE (r.settleOn (0.5f, 0.5f, 1e-3f));
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 40.0f })
    {
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        b.setSample (0, 10, bad);
        auto o = r.run (b);
        o = r.run (b); // the bad sample leaves the FIFO in one of these blocks
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (o.getSample (c, i)) && std::abs (o.getSample (c, i)) < 31.6f);
        p.reset();
    }
}

TEST (CorrectionProcessor, ReportsTheLatencyOfTheFilterThatIsSwitchedIn)
{
    AudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 3); // the pass-through: only the inner blocks' own delay
    p.prepareToPlay (48000.0, 512);       // a second prepare releases first
    EXPECT_EQ (p.getLatencySamples(), 3);

    Runner r { p, {}, 0 };
    ASSERT_TRUE (r.settleOn (0.0f, 0.0f));
    // A linear-phase 48 kHz filter of 8192 taps: half its length of delay.
    setFilter (p, makeFilter (2, 8192, 48000.0, 0.5f, 4096), 1, 4096);
    EXPECT_EQ (p.getLatencySamples(), 3); // not switched in yet
    for (int i = 0; i < 5000 && p.getLatencySamples() != 4096 + 3; ++i)
    {
        r.runConstant (0.0f, 64);
        p.onTimer();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (p.getLatencySamples(), 4096 + 3);
    EXPECT_EQ (r.allocations, 0);

    // Any host rate: the pass-through is made at the host rate.
    AudioProcessor unusual;
    unusual.prepareToPlay (32000.0, 512);
    EXPECT_EQ (unusual.getLatencySamples(), 3);

    // A fractional delay is reported to the nearest sample: 32 samples of
    // natural-phase pre-delay at 44.1 kHz are 34.83 at 48 kHz, 37.83 in all.
    setFilter (p, makeFilter (2, 4096, 44100.0, 1.0f, 0), 0, 0);
    for (int i = 0; i < 5000 && p.getLatencySamples() == 4096 + 3; ++i)
    {
        r.runConstant (0.0f, 64);
        p.onTimer();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (p.getLatencySamples(), 38);

    // Cakewalk hosts: prepare and release under the process lock, which a
    // prepare that releases first takes twice.
    AudioProcessor cakewalk (juce::PluginHostType::CakewalkByBandlab);
    cakewalk.prepareToPlay (44100.0, 256);
    cakewalk.prepareToPlay (44100.0, 256);
    EXPECT_EQ (cakewalk.getLatencySamples(), 3);
    cakewalk.releaseResources();
}

TEST (CorrectionProcessor, RefusesFiltersTheModuleCannotHold)
{
    AudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    Runner r { p, {}, 0 };
    setFilter (p, makeFilter (2, 128, 48000.0, 0.5f), 0, 0);
    ASSERT_TRUE (r.settleOn (1.0f, 0.5f));

    for (const auto& bad : { makeFilter (2, 16385, 48000.0, 0.25f), makeFilter (1, 128, 0.0, 0.25f) })
    {
        setFilter (p, bad, 0, 0);
        for (int i = 0; i < 50; ++i)
        {
            const auto out = r.runConstant (1.0f, 256);
            ASSERT_NEAR (out.getSample (0, 100), 0.5f, 1e-5f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    // A mono filter serves both channels.
    setFilter (p, makeFilter (1, 128, 48000.0, 0.25f), 0, 0);
    EXPECT_TRUE (r.settleOn (1.0f, 0.25f));

    // Three channels are no correction filter: the pass-through impulse
    // (at the host rate) takes its place.
    setFilter (p, makeFilter (3, 128, 48000.0, 0.25f), 0, 0);
    float last = 0.0f;
    for (int i = 0; i < 5000 && std::abs (last - 1.0f) > 0.02f; ++i)
    {
        last = r.runConstant (1.0f, 256).getSample (0, 255);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_NEAR (last, 1.0f, 0.02f);
    EXPECT_EQ (r.allocations, 0);
}

TEST (CorrectionProcessor, NoAllocationOnTheAudioThreadWhileFiltersSwitch)
{
    AudioProcessor p;
    p.prepareToPlay (96000.0, 512);
    Runner r { p, {}, 0 };
    for (int k = 0; k < 6; ++k)
    {
        setFilter (p, makeFilter (2, 4096, k % 2 == 0 ? 44100.0 : 48000.0, 0.5f + 0.1f * (float) k), k % 2, 1024);
        p.getCorrectionNode().setProperty (Keys::Trim, -1.0 * k);
        p.getCorrectionNode().setProperty (Keys::IRWidth, 0.5 + 0.1 * k);
        for (int i = 0; i < 40; ++i)
        {
            r.runConstant (0.25f, 1 + (i * 37) % 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    EXPECT_EQ (r.allocations, 0);
}

//==============================================================================
namespace
{
juce::MemoryBlock stateOf (AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

//==============================================================================
namespace
{
// Processes a constant 1 until a filter is switched in and the output has
// held still for a while; returns where it settled.
float settledOutput (Runner& r)
{
    const auto& module = r.p.getModule();
    float previous = -1.0f;
    int still = 0;
    for (int i = 0; i < 5000 && still < 40; ++i)
    {
        const float now = r.runConstant (1.0f, 256).getSample (0, 255);
        const bool idle = module.hasFilter() && module.getSwapState() == Zo::Lor::FX::Qel3::Module::idle;
        still = idle && std::abs (now - previous) < 1e-7f ? still + 1 : 0;
        previous = now;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_GE (still, 40) << "the output never settled";
    return previous;
}
} // namespace

// The module, the analyser's FIFOs, meters and transforms are made at the
// first prepare, not at creation: whatever a host does before it (restore a
// session, hand over a filter, open the editor, read the state or the
// latency) must reach the audio once it plays, and nothing may allocate on
// the audio thread after a prepare at another rate or a release.
TEST (CorrectionProcessorHostOrders, EveryOrderReachesTheAudioOncePrepared)
{
    juce::MemoryBlock session;
    {
        AudioProcessor source;
        source.getCorrectionNode().setProperty (Keys::Trim, -6.0);
        source.getStateInformation (session);
    }
    const auto filter = makeFilter (2, 128, 48000.0, 0.5f);

    enum Step
    {
        restore,
        setFilter48,
        prepare48,
        prepare96,
        release,
        editorReads,
        play
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        double finalRate;
    };
    const Case cases[] = {
        { "restore, prepare, play", { restore, setFilter48, prepare48, play }, 48000.0 },
        { "prepare, restore, play", { prepare48, restore, setFilter48, play }, 48000.0 },
        { "editor and state read before the first prepare", { editorReads, restore, setFilter48, prepare48, play }, 48000.0 },
        { "played, then prepared at another rate", { prepare48, restore, setFilter48, play, prepare96, play }, 96000.0 },
        { "restored at 96k straight away", { restore, setFilter48, prepare96, play }, 96000.0 },
        { "released and prepared again", { prepare48, restore, setFilter48, play, release, prepare48, play }, 48000.0 },
    };

    // What a constant settles on at each rate, from an instance that was
    // prepared first, as most hosts do.
    std::map<double, float> expected;
    for (const double rate : { 48000.0, 96000.0 })
    {
        AudioProcessor reference;
        reference.prepareToPlay (rate, 256);
        reference.setStateInformation (session.getData(), (int) session.getSize());
        setFilter (reference, filter, 0, 0);
        Runner r { reference, {}, 0 };
        expected[rate] = settledOutput (r);
    }
    // -6 dB of trim on a filter of gain 0.5, at the filter's own rate.
    EXPECT_NEAR (expected[48000.0], 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1e-4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioProcessor p;
        Runner r { p, {}, 0 };
        float out = 0.0f;
        for (const auto step : c.steps)
        {
            switch (step)
            {
                case restore:
                    p.setStateInformation (session.getData(), (int) session.getSize());
                    break;
                case setFilter48:
                    setFilter (p, filter, 0, 0);
                    break;
                case prepare48:
                    p.prepareToPlay (48000.0, 256);
                    p.onTimer(); // the analyser hears of the prepare
                    break;
                case prepare96:
                    p.prepareToPlay (96000.0, 256);
                    p.onTimer();
                    break;
                case release:
                    p.releaseResources();
                    break;
                case editorReads:
                {
                    // What the editor's sections read while nothing plays.
                    EXPECT_EQ (p.getLatencySamples(), 3);
                    EXPECT_GT (stateOf (p).getSize(), 0u);
                    auto* rta = p.getRtaEngine();
                    ASSERT_NE (rta, nullptr);
                    p.getCorrectionNode().setProperty (Keys::RTAEnabled, true);
                    rta->getFFTSource().processFrames();
                    EXPECT_TRUE (rta->getFFTSource().isClear());
                    EXPECT_EQ (rta->getPeakMeterL().readLevel(), 0.0f);
                    EXPECT_EQ (rta->getRmsMeterR().getRms(), 0.0f);
                    EXPECT_EQ (rta->getDynamicRangeMeter().getDynamicRangeDb(), 0.0f);
                    EXPECT_EQ (rta->getLoudnessMeter().getShortTermLoudness (-144.0f), -144.0f);
                    p.onTimer();
                    break;
                }
                case play:
                    out = settledOutput (r);
                    break;
            }
        }
        EXPECT_NEAR (out, expected[c.finalRate], 1e-5f);
        EXPECT_EQ (r.allocations, 0);
        // Once prepared, the analyser runs at the rate of the last prepare.
        EXPECT_TRUE (p.getRtaEngine()->isPrepared());
        EXPECT_EQ (p.getRtaEngine()->getFFTSource().getSettings().sampleRate, c.finalRate);
    }
}

TEST (CorrectionProcessorState, RoundTripsTheSessionKeys)
{
    AudioProcessor a;
    a.getCorrectionNode().setProperty (Keys::Trim, -4.5);
    a.getCorrectionNode().setProperty (Keys::CorrectionEnabled, false);
    const auto blob = stateOf (a);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_EQ (tree.getType(), Keys::Qel3CorrectionNode);

    AudioProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_DOUBLE_EQ ((double) b.getCorrectionNode().getProperty (Keys::Trim), -4.5);
    EXPECT_FALSE ((bool) b.getCorrectionNode().getProperty (Keys::CorrectionEnabled));
    EXPECT_EQ (stateOf (b), blob);
}

TEST (CorrectionProcessorState, ProToolsFirstBlobIsIgnored)
{
    AudioProcessor source;
    source.getCorrectionNode().setProperty (Keys::Trim, -2.0);
    const auto blob = stateOf (source);

    AudioProcessor proTools (juce::PluginHostType::AvidProTools);
    proTools.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NE ((double) proTools.getCorrectionNode().getProperty (Keys::Trim), -2.0);
    proTools.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_DOUBLE_EQ ((double) proTools.getCorrectionNode().getProperty (Keys::Trim), -2.0);

    AudioProcessor other (juce::PluginHostType::UnknownHost);
    other.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_DOUBLE_EQ ((double) other.getCorrectionNode().getProperty (Keys::Trim), -2.0);
}

TEST (CorrectionProcessorState, OffThreadRestoresWaitForTheMessageThreadAndTheNewestWins)
{
    auto blobWithTrim = [] (double trim) {
        AudioProcessor source;
        source.getCorrectionNode().setProperty (Keys::Trim, trim);
        return stateOf (source);
    };
    const auto older = blobWithTrim (-1.0), newer = blobWithTrim (-7.0);

    AudioProcessor p;
    const double before = p.getCorrectionNode().getProperty (Keys::Trim);
    std::thread host ([&] {
        p.setStateInformation (older.getData(), (int) older.getSize());
        p.setStateInformation (newer.getData(), (int) newer.getSize());
    });
    host.join();
    EXPECT_DOUBLE_EQ ((double) p.getCorrectionNode().getProperty (Keys::Trim), before);
    p.onTimer();
    EXPECT_DOUBLE_EQ ((double) p.getCorrectionNode().getProperty (Keys::Trim), -7.0);

    // A restore on the message thread is newer than one still waiting.
    std::thread waiting ([&] { p.setStateInformation (older.getData(), (int) older.getSize()); });
    waiting.join();
    p.setStateInformation (newer.getData(), (int) newer.getSize());
    p.onTimer();
    EXPECT_DOUBLE_EQ ((double) p.getCorrectionNode().getProperty (Keys::Trim), -7.0);

    // The next state read applies a waiting restore first.
    std::thread again ([&] { p.setStateInformation (older.getData(), (int) older.getSize()); });
    again.join();
    EXPECT_EQ (stateOf (p), older);
    EXPECT_DOUBLE_EQ ((double) p.getCorrectionNode().getProperty (Keys::Trim), -1.0);
}

TEST (CorrectionProcessorState, StateReadOffTheMessageThreadIncludesAWaitingRestore)
{
    AudioProcessor source;
    source.getCorrectionNode().setProperty (Keys::Trim, -5.0);
    const auto blob = stateOf (source);

    AudioProcessor p;
    juce::MemoryBlock readBack;
    std::thread host ([&] {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        p.getStateInformation (readBack);
    });
    host.join();
    EXPECT_EQ (readBack, blob);
    p.onTimer();
    EXPECT_DOUBLE_EQ ((double) p.getCorrectionNode().getProperty (Keys::Trim), -5.0);
}

TEST (CorrectionProcessorState, DamagedBlobsNeverCrash)
{
    AudioProcessor source;
    source.getCorrectionNode().setProperty (Keys::Trim, -3.0);
    const auto blob = stateOf (source);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());

    AudioProcessor p;
    for (size_t n = 0; n < blob.getSize(); n += 7)
        p.setStateInformation (bytes, (int) n);
    std::vector<uint8_t> flipped (bytes, bytes + blob.getSize());
    for (size_t i = 0; i < flipped.size(); ++i)
    {
        flipped[i] ^= 0xff;
        p.setStateInformation (flipped.data(), (int) flipped.size());
        flipped[i] ^= 0xff;
    }
    p.setStateInformation (nullptr, 0);
    const juce::MemoryBlock garbage ("not a tree at all", 17);
    p.setStateInformation (garbage.getData(), (int) garbage.getSize());
    SUCCEED();
}

TEST (CorrectionProcessorState, HostileBlobsAreRefusedOrBounded)
{
    AudioProcessor source;
    source.getCorrectionNode().setProperty (Keys::Trim, -3.0);
    const auto tree = juce::ValueTree::readFromData (stateOf (source).getData(), stateOf (source).getSize());
    ASSERT_TRUE (tree.isValid());

    const auto blobOf = [] (const std::function<void (juce::MemoryOutputStream&)>& write) {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        write (out);
        out.flush();
        return block;
    };
    auto longNames = tree.createCopy();
    longNames.setProperty (Keys::Measurement, juce::String::repeatedString ("m", 3900000), nullptr);
    longNames.setProperty (Keys::Target, juce::String::repeatedString ("t", 100000), nullptr);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool restores;
    };
    const Case cases[] = {
        // 40,000 nested children: JUCE's reader overflowed the stack on them.
        { "deeply nested", blobOf ([&] (auto& out) {
              for (int i = 0; i < 40000; ++i)
              {
                  out.writeString (tree.getType().toString());
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (i + 1 < 40000 ? 1 : 0);
              }
          }),
          false },
        // A declared count of 2^31 - 1 properties: JUCE's reader looped for a minute.
        { "huge count", blobOf ([&] (auto& out) {
              out.writeString (tree.getType().toString());
              out.writeCompressedInt (0x7fffffff);
              out.writeString ("Trim");
          }),
          false },
        { "long texts", blobOf ([&] (auto& out) { longNames.writeToStream (out); }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioProcessor p;
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        const auto& node = p.getCorrectionNode();
        EXPECT_EQ ((double) node.getProperty (Keys::Trim) == -3.0, c.restores);
        // Texts are cut to a bound, so the settings file every instance reads stays small.
        EXPECT_LE (node.getProperty (Keys::Measurement).toString().length(), 250);
        EXPECT_LE (node.getProperty (Keys::Target).toString().length(), 64);
    }
}

// Hosts save from their own threads while the user edits. The run is short
// here; make sanitize runs it for 20 s under ThreadSanitizer (QEL_STRESS_MS).
TEST (CorrectionProcessorState, SavesFromAnotherThreadReadAConsistentCopyWhileTheMessageThreadEdits)
{
    const auto* requested = std::getenv ("QEL_STRESS_MS");
    const auto duration = std::chrono::milliseconds (requested != nullptr ? std::atoi (requested) : 300);

    AudioProcessor p;
    auto& node = p.getCorrectionNode();
    std::vector<juce::MemoryBlock> blobs;
    for (const double trim : { -3.0, -6.0 })
    {
        AudioProcessor source;
        source.getCorrectionNode().setProperty (Keys::Trim, trim);
        blobs.push_back (stateOf (source));
    }

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, unreadable { 0 };
    std::thread host ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (! juce::ValueTree::readFromData (saved.getData(), saved.getSize()).isValid())
                ++unreadable;
            ++saves;
            if (i % 50 == 0)
            {
                const auto& blob = blobs[(size_t) (i / 50) % 2];
                p.setStateInformation (blob.getData(), (int) blob.getSize());
            }
        }
    });

    const auto until = std::chrono::steady_clock::now() + duration;
    for (int i = 0; std::chrono::steady_clock::now() < until || saves.load() < 10; ++i)
    {
        node.setProperty (Keys::Trim, -0.5 * (i % 20));
        node.setProperty (Keys::Target, i % 2 == 0 ? "Custom 1" : "");
        if (i % 7 == 0)
            p.setStateInformation (blobs[(size_t) i % 2].getData(), (int) blobs[(size_t) i % 2].getSize());
        if (i % 3 == 0)
            p.onTimer();
    }
    stop = true;
    host.join();
    EXPECT_EQ (unreadable.load(), 0);

    // Once the timer has run, every thread saves the same state.
    p.onTimer();
    juce::MemoryBlock fromHost;
    std::thread ([&] { p.getStateInformation (fromHost); }).join();
    EXPECT_EQ (fromHost, stateOf (p));
}

TEST (CorrectionProcessor, DestroyingDuringADesignDoesNotWaitForIt)
{
    auto p = std::make_unique<AudioProcessor>();
    std::atomic<bool> designing { false };
    p->getFilterCalculator().setCalculationStartHook ([&] { designing = true; });
    juce::AudioBuffer<float> spectra (2, 32768);
    spectra.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32768; i += 2)
            spectra.setSample (c, i, 0.01f);
    p->getCorrectionNode().setProperty (Keys::MeasurementFFT, juce::var (new RefCountedAudioBuffer (std::move (spectra), 48000.0)));
    for (int i = 0; i < 5000 && ! designing; ++i)
    {
        p->onTimer();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (designing);
    p.reset(); // while the design runs: the calculator stops at its next check
}

namespace
{
juce::var makeMeasurement (float value, double rate = 48000.0)
{
    juce::AudioBuffer<float> spectra (2, 32768);
    spectra.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32768; ++i)
            if (i < 2 || i % 2 == 0)
                spectra.setSample (c, i, value);
    return juce::var (new RefCountedAudioBuffer (std::move (spectra), rate));
}

// Runs the timer until a filter other than `before` is in the node.
bool waitForFilter (AudioProcessor& p, const RefCountedAudioBuffer::Ptr& before, std::function<bool()> isTheOne = {})
{
    auto& node = p.getCorrectionNode();
    for (int i = 0; i < 4000; ++i)
    {
        p.onTimer();
        const auto now = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::FilterIR));
        if (now != nullptr && now != before && ! (bool) node.getProperty (Keys::IsCalculatingFilter) && (! isTheOne || isTheOne()))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

// Sets the measurement and runs the timer until the new filter is in the node.
bool designFor (AudioProcessor& p, const juce::var& measurement)
{
    auto& node = p.getCorrectionNode();
    const auto before = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::FilterIR));
    node.setProperty (Keys::MeasurementFFT, measurement);
    return waitForFilter (p, before);
}

// The same, when a calculation asked for earlier may still finish first: its
// filter would pass for the new one, so this waits for the filter whose
// allowed trim is the measurement's own, as a processor with nothing else on
// the way designs it.
bool designForAfterOthers (AudioProcessor& p, const juce::var& measurement)
{
    AudioProcessor alone;
    if (! designFor (alone, measurement))
        return false;
    const auto allowed = (double) alone.getCorrectionNode().getProperty (Keys::MaxAllowableTrim);
    auto& node = p.getCorrectionNode();
    const auto before = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::FilterIR));
    node.setProperty (Keys::MeasurementFFT, measurement);
    return waitForFilter (p, before, [&node, allowed] { return (double) node.getProperty (Keys::MaxAllowableTrim) == allowed; });
}
} // namespace

TEST (CorrectionProcessorState, RestoredTrimSurvivesOnlyTheFilterOfANewMeasurementStillToCome)
{
    AudioProcessor p;
    auto& node = p.getCorrectionNode();

    ASSERT_TRUE (designFor (p, makeMeasurement (0.01f)));
    EXPECT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), (double) node.getProperty (Keys::MaxAllowableTrim));

    AudioProcessor source;
    source.getCorrectionNode().setProperty (Keys::Trim, -9.0);
    const auto blob = stateOf (source);

    // Restored while the new measurement's filter is still to come: that
    // filter keeps the session's trim.
    const auto before = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::FilterIR));
    node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.005f));
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), -9.0);
    ASSERT_TRUE (waitForFilter (p, before));
    EXPECT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), -9.0);
    EXPECT_NE ((double) node.getProperty (Keys::MaxAllowableTrim), -9.0);

    ASSERT_TRUE (designFor (p, makeMeasurement (0.02f)));
    EXPECT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), (double) node.getProperty (Keys::MaxAllowableTrim));

    // Restored with no new measurement on the way: the trim is in force at
    // once, and the next measurement the user picks sets its own.
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), -9.0);
    ASSERT_TRUE (designForAfterOthers (p, makeMeasurement (0.005f)));
    EXPECT_DOUBLE_EQ ((double) node.getProperty (Keys::Trim), (double) node.getProperty (Keys::MaxAllowableTrim));
    EXPECT_NE ((double) node.getProperty (Keys::Trim), -9.0);
}

TEST (CorrectionProcessor, OwnsItsContextAndKeepsTheInterfaceScaleInTheSettings)
{
    {
        Zo::Products::Qel3::Correction::AudioProcessor first;
        auto* context = first.getCorrectionContext();
        ASSERT_NE (context, nullptr);
        EXPECT_EQ (context->getProcessor(), &first);
        EXPECT_EQ (context->getRootNode().getType(), Keys::Qel3CorrectionNode);
        context->getScaleManager().setScale (1.5f, 1.25f);
    }
    // An instance that never makes its scale manager (no editor) keeps the
    // scale it read, and the next one starts from it.
    {
        Zo::Products::Qel3::Correction::AudioProcessor idle;
        EXPECT_FALSE (idle.getCorrectionContext()->hasScaleManager());
        EXPECT_FLOAT_EQ (static_cast<float> (idle.getCorrectionNode().getProperty (Keys::ScaleRatioH)), 1.25f);
    }
    Zo::Products::Qel3::Correction::AudioProcessor second;
    EXPECT_FLOAT_EQ (second.getCorrectionContext()->getScaleManager().getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ (second.getCorrectionContext()->getScaleManager().getScaleY(), 1.25f);
    EXPECT_FLOAT_EQ (static_cast<float> (second.getCorrectionNode().getProperty (Keys::ScaleRatioW)), 1.5f);
}

namespace
{
juce::File writeMeasurement (const juce::String& name)
{
    namespace State = Zo::Products::Qel3::Common::State;
    State::MeasurementRecord record;
    record.name = name;
    record.sampleRate = 48000.0;
    record.micType = "Generic";
    record.speakerId = State::parseSpeakerId (State::defaultMonitorModelId().toString());
    record.fftLeft.assign (State::MeasurementRecord::spectrumSize, 0.01f);
    record.fftRight = record.fftLeft;
    return record.saveToFile();
}

struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (CorrectionProcessorStart, ChoosesTheFirstListedMeasurementAndDesignsForIt)
{
    std::vector<juce::File> written;
    for (const char* name : { "Room 10", "Room 9" })
    {
        written.push_back (writeMeasurement (name));
        ASSERT_TRUE (written.back().existsAsFile());
    }

    {
        AudioProcessor p;
        auto& node = p.getCorrectionNode();
        EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room 9"); // natural order: 9 before 10
        const auto spectra = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
        ASSERT_NE (spectra, nullptr);
        EXPECT_EQ (spectra->buffer.getNumChannels(), 2);
        EXPECT_TRUE (waitForFilter (p, nullptr));

        // The designed filter convolving at every host rate: no allocation
        // through any entry point, FFTW's aligned allocator included.
        for (const double rate : { 48000.0, 96000.0, 192000.0 })
        {
            p.prepareToPlay (rate, 256);
            Runner r { p, {}, 0 };
            for (int i = 0; i < 200; ++i)
            {
                r.runConstant (0.25f, 1 + (i * 53) % 256);
                if (i % 20 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            EXPECT_EQ (r.allocations, 0) << rate;
        }
    }

    for (const auto& file : written)
        file.deleteFile();
}

TEST (CorrectionProcessorStart, AMeasurementThatCannotBeLoadedLeavesThePreviousOneNamedAndSaysWhy)
{
    const auto folder = Zo::Products::Qel3::Common::getAnalysisResultsFolder();
    const auto roomA = writeMeasurement ("Room A"), roomB = writeMeasurement ("Room B");
    ASSERT_TRUE (roomA.existsAsFile() && roomB.existsAsFile());
    // Bad files whose names sort before the good ones.
    struct Bad
    {
        const char* name;
        const char* reason;
    };
    const Bad bad[] = { { "Empty", "is empty" }, { "Folder", "is a folder" }, { "Garbage", "not a measurement file" } };
    folder.getChildFile ("Empty.qel3a").create();
    folder.getChildFile ("Folder.qel3a").createDirectory();
    folder.getChildFile ("Garbage.qel3a").replaceWithText (juce::String::repeatedString ("no pack here ", 100));

    CapturedLog log;
    {
        // Start-up passes over the files it cannot load to the first it can.
        AudioProcessor p;
        auto& node = p.getCorrectionNode();
        EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room A");

        node.setProperty (Keys::Measurement, "Room B");
        const auto spectra = node.getProperty (Keys::MeasurementFFT);
        ASSERT_NE (RefCountedAudioBuffer::fromVar (spectra), nullptr);
        for (const auto& b : bad)
        {
            SCOPED_TRACE (b.name);
            log.lines.clear();
            node.setProperty (Keys::Measurement, b.name);
            EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room B");
            EXPECT_EQ (node.getProperty (Keys::MeasurementFFT), spectra);
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].contains (b.name) && log.lines[0].contains (b.reason) && log.lines[0].contains ("keeping \"Room B\""))
                << log.lines[0];
        }
    }
    // The settings file kept the measurement in use, not the last one tried.
    {
        AudioProcessor again;
        EXPECT_EQ (again.getCorrectionNode().getProperty (Keys::Measurement).toString(), "Room B");
    }

    for (const auto& b : bad)
        folder.getChildFile (juce::String (b.name) + ".qel3a").deleteRecursively();
    roomA.deleteFile();
    roomB.deleteFile();
}

// What an instance makes on first use (the resource pack, the interface
// scale, JUCE's settings file, the engine at the first prepare) changes
// nothing of the state a host gets back right after creation, on any thread,
// nor does a second instance of the process differ from the first.
TEST (CorrectionProcessorState, StateRightAfterCreationIsTheStateOnceEverythingIsMade)
{
    AudioProcessor first;
    const auto created = stateOf (first);
    ASSERT_GT (created.getSize(), 0u);
    juce::MemoryBlock fromHost;
    std::thread ([&] { first.getStateInformation (fromHost); }).join();
    EXPECT_EQ (fromHost, created);

    AudioProcessor second;
    EXPECT_EQ (stateOf (second), created);

    auto* context = first.getCorrectionContext();
    juce::ignoreUnused (context->getResourcePackProblem(), context->getScaleManager(), context->getUserSettings(),
                        context->loadPanelXml ("TopBar.xml"));
    first.prepareToPlay (48000.0, 512);
    first.onTimer();
    EXPECT_EQ (stateOf (first), created);
    first.releaseResources();
    first.onTimer();
    EXPECT_EQ (stateOf (first), created);
}

// The copy other threads save from is written again only when something
// changed; every kind of change must still reach it at the next tick.
TEST (CorrectionProcessorState, EveryKindOfChangeReachesSavesFromOtherThreadsAtTheNextTick)
{
    AudioProcessor p;
    auto& node = p.getCorrectionNode();
    const auto fromHost = [&p] {
        juce::MemoryBlock saved;
        std::thread ([&] { p.getStateInformation (saved); }).join();
        return saved;
    };
    p.onTimer();

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "a key of the node", [&] { node.setProperty (Keys::Trim, -4.5); } },
        { "a target point's gain", [&] { node.getChild (2).setProperty (Keys::PointGain, 3.0f); } },
        { "a target point removed", [&] { node.removeChild (5); } },
        { "a restore on the message thread", [&] {
             AudioProcessor source;
             source.getCorrectionNode().setProperty (Keys::Trim, -7.0);
             const auto blob = stateOf (source);
             p.setStateInformation (blob.getData(), (int) blob.getSize());
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = fromHost();
        c.change();
        p.onTimer();
        const auto after = fromHost();
        EXPECT_NE (after, before);
        EXPECT_EQ (after, stateOf (p));
        // Idle ticks keep the same copy.
        p.onTimer();
        EXPECT_EQ (fromHost(), after);
    }
}

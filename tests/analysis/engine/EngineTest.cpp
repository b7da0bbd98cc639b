/*
 * Runs the analysis engine against a fake audio device and checks what it reports through its
 * getters, its listeners and the state tree. A Rig holds the device profile, the tree root and the
 * engine; a test prepares them, opens the engine and then changes settings or plays audio through
 * a DeviceSimulator. The simulator calls the engine's audio callback and, on the same thread,
 * drains its messages, so timing counts in samples and not in wall-clock time. Level test and
 * capture results reach the tree through that drain, so tests drain before they look.
 */
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/Engine.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "tests/support/FakeAudioDeviceType.h"
#include "tests/support/MessageThread.h"

#include <juce_events/juce_events.h>

#include "tests/analysis/engine/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace Zo::Products::Qel3::Analysis::Engine;
using Zo::Products::Qel3::Common::State::Node;
using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;
using Zo::Testing::FakeAudioDeviceType;
using Zo::Testing::FakeDeviceProfile;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
// The device manager and the timers need a message manager; this thread is
// its message thread.
[[maybe_unused]] const bool messageThread = Zo::Testing::useMessageThread();

// The engine is declared last and so destroyed first, while the root and the profile it was opened
// with still exist.
struct Rig
{
    explicit Rig (bool withSweepType = true) : root (Zo::Testing::makeAnalysisRoot (withSweepType)) {}

    // Shared with the fake device type, so a test can change it after the engine is open, for
    // example to refuse a rate from then on.
    std::shared_ptr<FakeDeviceProfile> profile = std::make_shared<FakeDeviceProfile>();
    Node root;
    std::unique_ptr<Engine> engine;

    DeviceBackend backend() const
    {
        // The backend owns its device type through a unique_ptr, so each opening needs a new one;
        // only the profile behind it is shared.
        DeviceBackend b;
        b.customType = std::make_unique<FakeAudioDeviceType> (profile);
        return b;
    }

    Engine& openWithoutStoredSetup()
    {
        // The rates are candidates in order: 48000 is tried first, 44100 when the device refuses
        // it.
        engine = std::make_unique<Engine> (root, 1, 2, std::vector<double> { 48000.0, 44100.0 }, backend());
        return *engine;
    }

    Engine& openStored (const DeviceSettings& stored)
    {
        engine = std::make_unique<Engine> (root, stored, backend());
        return *engine;
    }

    // The node comes back by value but still refers to the tree: a property set on the returned
    // node is seen by later calls of state().
    Node point (int layer, int index) const { return root.getChild (layer).getChild (index); }
    juce::String state (int layer, int index) const { return point (layer, index).getProperty (Keys::MeasureStepState).toString(); }
};

// The order of the outputs carries meaning: the left monitor's device channel comes first, the
// right one's second, so { 3, 2 } plays right on channel 2.
DeviceSettings fakeSettings (double rate, int bufferSize, std::vector<int> outputs = { 0, 1 })
{
    DeviceSettings s;
    // The name of a default profile is also the name of the device in a Rig, which leaves its
    // profile's name alone; another name finds no device.
    s.outputDevice = s.inputDevice = FakeDeviceProfile().name;
    s.sampleRate = rate;
    s.bufferSize = bufferSize;
    s.inputChannels = { 0 };
    s.outputChannels = std::move (outputs);
    return s;
}

struct CountingListener : Engine::Listener
{
    int calls = 0;
    void audioSetupChanged (Engine&) override { ++calls; }
};

//==============================================================================
/** Plays the device's part: calls the engine block by block with a
    microphone signal made from what the monitors played one block earlier
    (a room with one block of latency), and drains the messages as the timer
    would. */
class DeviceSimulator
{
public:
    using Room = std::function<float (float left, float right, int64_t sample)>;

    // A sized AudioBuffer starts with undefined samples; clearing it makes the first block hear a
    // silent room.
    DeviceSimulator (Engine& e, Room r) : engine (e), room (std::move (r)) { previous.clear(); }

    // Plays whole blocks and rounds up: 48000 samples become 188 blocks, or 48128 samples.
    void run (int64_t numSamples)
    {
        for (int64_t done = 0; done < numSamples; done += blockSize)
            block();
    }

    // Runs until the root says no capture is in progress any more, after one
    // started; false when that did not happen within a minute of audio.
    bool runCapture (Node& root)
    {
        // The start of a capture shows in the root only after a drain, up to three blocks later.
        // Without this flag the first block would look like a finished capture.
        bool started = false;
        // Counted in samples at 48000 Hz: 11250 blocks, which is a little over 65 seconds for a
        // device at 44100 Hz.
        for (int64_t done = 0; done < 60 * 48000; done += blockSize)
        {
            block();
            const bool inProgress = root.getProperty (Keys::CaptureInProgress);
            started = started || inProgress;
            if (started && ! inProgress)
                return true;
        }
        return false;
    }

    // The device running, a capture asked for, then a second of it played
    // and its messages drained.
    void startCaptureAndPlayASecond()
    {
        run (blockSize);
        engine.getProcessor().startCapture();
        run (48000);
        // block() drains on every third call only, so messages of up to two blocks could still be
        // waiting here.
        engine.drainEngineMessages();
    }

    // One buffer serves both directions, as in a device callback: channel 0 goes in as the
    // microphone signal, and both channels come out as what the monitors play. That output becomes
    // the input of the room for the next block.
    void block()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The room gets the absolute sample position, which goes on counting across blocks and
        // across captures.
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, room (previous.getSample (0, i), previous.getSample (1, i), position + i));
        // Only channel 0 carries input. The new buffer's second channel is undefined until
        // cleared.
        buffer.clear (1, 0, blockSize);

        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
        // Copied after the callback, when the buffer holds the outputs and no longer the
        // microphone signal.
        previous.makeCopyOf (buffer);
        position += blockSize;

        // Three blocks are 768 samples, 16 ms at 48000 Hz. The counter runs on between calls of
        // run(), so a short run may end without a drain.
        if (++blocksSinceDrain == 3) // about every 16 ms
        {
            engine.drainEngineMessages();
            blocksSinceDrain = 0;
        }
    }

    // Matches the buffer size of 256 in the settings of the tests that play audio.
    static constexpr int blockSize = 256;

private:
    Engine& engine;
    Room room;
    juce::AudioBuffer<float> previous { 2, blockSize };
    int64_t position = 0;
    int blocksSinceDrain = 0;
};

// Both monitors reach the microphone equally. Outputs within -1 to 1 give at most 0.6, well below
// full scale.
const DeviceSimulator::Room bothMonitors = [] (float l, float r, int64_t) { return 0.3f * (l + r); };
} // namespace

//==============================================================================
TEST (DeviceSettings, ConversionsToAndFromTheDeviceSetup)
{
    // Left on 3 and right on 2 set bits 3 and 2 of the channel mask, 0b1100; the single input 0
    // sets bit 0.
    auto s = fakeSettings (48000.0, 256, { 3, 2 });
    const auto setup = toSetup (s);
    EXPECT_EQ (setup.outputChannels.toInteger(), 0b1100);
    EXPECT_EQ (setup.inputChannels.toInteger(), 0b1);
    // With a default flag set, JUCE ignores the channel mask and opens the device's default
    // channels instead.
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_FALSE (setup.useDefaultOutputChannels);

    // A mask has no order, so the way back cannot tell which side played on which channel; { 3, 2
    // } returns as { 2, 3 }.
    const auto back = fromSetup (setup);
    EXPECT_EQ (back.outputChannels, (std::vector<int> { 2, 3 })); // ascending
    EXPECT_EQ (back.sampleRate, 48000.0);

    // Two outputs on one channel set the same bit, so a single entry comes back.
    DeviceSettings shared = fakeSettings (48000.0, 256, { 4, 4 });
    EXPECT_EQ (fromSetup (toSetup (shared)).outputChannels, (std::vector<int> { 4 }));

    // Settings without any channels leave the choice to the device instead of opening it with
    // empty masks.
    DeviceSettings empty;
    EXPECT_TRUE (toSetup (empty).useDefaultInputChannels);
    EXPECT_TRUE (toSetup (empty).useDefaultOutputChannels);
}

// The result counts opened channels in ascending order, not device channels. For { 3, 2 } the open
// channels are 2 and 3, so left on 3 gets index 1 and right on 2 gets index 0. An unassigned
// output, -1, stays -1 and takes up no rank.
TEST (DeviceSettings, OutputsMapToTheRankOfTheirDeviceChannel)
{
    const struct
    {
        std::vector<int> outputs, expected;
    } cases[] = {
        { { 0, 1 }, { 0, 1 } },
        { { 3, 2 }, { 1, 0 } }, // output 2 is opened first, but right plays there
        { { 4, 4 }, { 0, 0 } }, // both sound on the one channel
        { { 5, -1 }, { 0, -1 } },
        { { 7, 9 }, { 0, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mapOutputsByRank (c.outputs), c.expected);
}

TEST (Engine, UsableBufferSizesArePowersOfTwoFrom128To4096)
{
    // Both ends are included. 192 lies in the range but is no power of two, while 64 and 8192 are
    // powers of two outside it.
    for (auto [size, valid] : { std::pair { 64, false }, { 128, true }, { 192, false }, { 256, true }, { 4096, true }, { 8192, false }, { 0, false }, { -128, false } })
        EXPECT_EQ (Engine::isValidBufferSize (size), valid) << size;
}

// In the second case the device refuses 48000, so 44100 opens. In the third, 64 is a power of two
// but below 128 and 96 is neither, so the choice falls on 256.
TEST (Engine, WithoutAStoredSetupTakesTheFirstCandidateRateAndPowerOfTwoBuffer)
{
    const struct
    {
        juce::Array<double> refused;
        juce::Array<int> bufferSizes;
        double rate;
        int bufferSize;
    } cases[] = {
        { {}, { 128, 256, 512 }, 48000.0, 128 },
        { { 48000.0 }, { 128, 256, 512 }, 44100.0, 128 },
        { {}, { 64, 96, 256, 512 }, 48000.0, 256 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        // The profile has to be filled in before opening, because the engine picks its rate and
        // buffer size while it is constructed.
        rig.profile->refusedRates = c.refused;
        rig.profile->bufferSizes = c.bufferSizes;
        auto& engine = rig.openWithoutStoredSetup();
        // The settings and the running device are asked separately, since the first could name a
        // rate at which the second does not run.
        EXPECT_EQ (engine.getSettings().sampleRate, c.rate);
        EXPECT_EQ (engine.getSettings().bufferSize, c.bufferSize);
        EXPECT_EQ (engine.getDeviceRate(), c.rate);
        EXPECT_EQ (engine.getSettings().inputChannels, (std::vector<int> { 0 }));
        EXPECT_EQ (engine.getSettings().outputChannels, (std::vector<int> { 0, 1 }));
        EXPECT_TRUE (engine.isSetupValid());
        EXPECT_TRUE (engine.getLastError().isEmpty());
    }
}

TEST (Engine, AStoredSetupOpensAsStoredOrTheTreeShowsWhatRuns)
{
    {
        Rig rig;
        // Left on 3 and right on 2 must come back in that order, although the device's channel
        // mask alone would return them ascending.
        auto& engine = rig.openStored (fakeSettings (44100.0, 256, { 3, 2 }));
        EXPECT_EQ (engine.getSettings(), fakeSettings (44100.0, 256, { 3, 2 }));
        EXPECT_EQ (engine.getDeviceRate(), 44100.0);
        EXPECT_TRUE (engine.isSetupValid());
        EXPECT_EQ (engine.getChannelNames (false).size(), rig.profile->numOutputs);
        EXPECT_EQ (engine.getAvailableSampleRates(), rig.profile->rates);
    }
    {
        Rig rig;
        auto stored = fakeSettings (48000.0, 256);
        // No device has this name. The engine does not turn to another device: it reports an
        // error, empty device names and a rate of 0.
        stored.outputDevice = stored.inputDevice = "Unplugged Interface";
        auto& engine = rig.openStored (stored);
        EXPECT_TRUE (engine.getLastError().isNotEmpty());
        EXPECT_TRUE (engine.getSettings().outputDevice.isEmpty());
        EXPECT_EQ (engine.getDeviceRate(), 0.0);
        EXPECT_EQ (rig.root.getProperty (Keys::DeviceError).toString(), engine.getLastError());
    }
}

TEST (Engine, ARefusedSetupKeepsThePreviousOneAndTellsTheListenersOnce)
{
    Rig rig;
    auto& engine = rig.openStored (fakeSettings (44100.0, 256));
    CountingListener listener;
    // Adding the same listener twice must still give one call per change, and adding null must do
    // no harm to the notifications that follow.
    engine.addListener (&listener);
    engine.addListener (&listener);
    engine.addListener (nullptr);

    // Refused only after the device was opened at 44100, so the change to 48000 fails and the
    // engine has to open the earlier setup again. That makes two openings but one notification.
    rig.profile->refusedRates = { 48000.0 };
    engine.applyDeviceSetup (fakeSettings (48000.0, 512, { 2, 3 }));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (engine.getSettings(), fakeSettings (44100.0, 256));
    EXPECT_EQ (engine.getDeviceRate(), 44100.0);
    // The message names the rate that was asked for, not the one the engine went back to.
    EXPECT_TRUE (engine.getLastError().contains ("48000"));
    EXPECT_EQ (rig.root.getProperty (Keys::DeviceError).toString(), engine.getLastError());

    // A setup that opens clears the earlier error, both in the engine and in the tree.
    rig.profile->refusedRates.clear();
    engine.applyDeviceSetup (fakeSettings (48000.0, 512, { 3, 2 }));
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (engine.getSettings(), fakeSettings (48000.0, 512, { 3, 2 }));
    EXPECT_EQ (engine.getDeviceRate(), 48000.0);
    EXPECT_TRUE (engine.getLastError().isEmpty());
    EXPECT_TRUE (rig.root.getProperty (Keys::DeviceError).toString().isEmpty());

    // One removal is enough after two additions: the count stays at 2 through the next change.
    engine.removeListener (&listener);
    engine.applyDeviceSetup (fakeSettings (44100.0, 512));
    EXPECT_EQ (listener.calls, 2);
}

TEST (Engine, WhenEvenThePreviousSetupIsRefusedNoDeviceIsClaimed)
{
    Rig rig;
    auto& engine = rig.openStored (fakeSettings (44100.0, 256));
    // The rate already in use is refused as well, so going back fails too. Names and rate then
    // have to be empty and 0 instead of describing a device that does not run, and the error still
    // names the requested 48000.
    rig.profile->refusedRates = { 44100.0, 48000.0 };
    engine.applyDeviceSetup (fakeSettings (48000.0, 256));
    EXPECT_TRUE (engine.getSettings().outputDevice.isEmpty());
    EXPECT_TRUE (engine.getSettings().inputDevice.isEmpty());
    EXPECT_EQ (engine.getDeviceRate(), 0.0);
    EXPECT_FALSE (engine.isSetupValid());
    EXPECT_TRUE (engine.getLastError().contains ("48000"));
}

// A running level test serves as the witness: a restart prepares the engine again, which ends the
// test, so IsPlayingTest tells whether one took place.
TEST (Engine, RestartsOnlyWhenTheDeviceRunsAtAnotherRate)
{
    Rig rig;
    auto& engine = rig.openStored (fakeSettings (48000.0, 256));
    engine.getProcessor().startLevelTest();
    // A level of 0.1 would pass the test after two seconds, but the few blocks played here stay
    // far below that, so passing cannot be what ends it.
    DeviceSimulator device (engine, [] (float, float, int64_t) { return 0.1f; });
    device.run (DeviceSimulator::blockSize);
    engine.drainEngineMessages();
    ASSERT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::IsPlayingTest)));

    engine.restartIfRateChanged(); // same rate: the test keeps running
    device.run (DeviceSimulator::blockSize);
    engine.drainEngineMessages();
    EXPECT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::IsPlayingTest)));

    // The release alone does not restart anything; the next call compares the rates, opens the
    // device at 48000 again and thereby interrupts the level test.
    engine.releaseResources(); // the device stopped: rate 0 differs
    engine.restartIfRateChanged();
    EXPECT_EQ (engine.getDeviceRate(), 48000.0);
    device.run (DeviceSimulator::blockSize);
    engine.drainEngineMessages();
    EXPECT_FALSE (static_cast<bool> (rig.root.getProperty (Keys::IsPlayingTest)));
}

//==============================================================================
TEST (EngineBindings, DeviceNamesFollowEachOther)
{
    // Each name is set in turn, so the copy is checked in both directions, and the second write
    // must replace what the first one left in both keys.
    Rig rig;
    rig.openWithoutStoredSetup();
    rig.root.setProperty (Keys::OutputDevice, "Interface A");
    EXPECT_EQ (rig.root.getProperty (Keys::InputDevice).toString(), "Interface A");
    rig.root.setProperty (Keys::InputDevice, "Interface B");
    EXPECT_EQ (rig.root.getProperty (Keys::OutputDevice).toString(), "Interface B");
}

// Keys that change what was measured or how discard captures and the level test. The buffer size
// discards neither, and moving to another step discards the level test only.
TEST (EngineBindings, WhichKeysDiscardTheCapturesAndTheLevelTest)
{
    const struct
    {
        juce::Identifier key;
        juce::var value;
        bool clearsCaptures, clearsLevelTest;
    } cases[] = {
        { Keys::SelectedMicType, "Generic", true, true },
        { Keys::OutputDevice, "Other", true, true },
        { Keys::InputDevice, "Other", true, true },
        { Keys::OutputLeft, 4, true, true },
        { Keys::OutputRight, 5, true, true },
        { Keys::MicChannel, 2, true, true },
        { Keys::SampleRate, 44100.0, true, true },
        { Keys::ListeningArea, "MovieTheater", true, true },
        { Keys::BufferSize, 1024, false, false },
        { Keys::ViewedStepId, "Save", false, true },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.openWithoutStoredSetup();
        // The tree is first brought into a state in which every value checked below differs from
        // its reset value, so a reset that leaves one out shows.
        rig.point (0, 0).setProperty (Keys::MeasureStepState, "Ok");
        rig.point (0, 1).setProperty (Keys::MeasureStepState, "Error");
        rig.root.setProperty (Keys::SelectedMeasureStepIndex, 1);
        rig.root.setProperty (Keys::AnalysisResultState, "Error");
        rig.root.setProperty (Keys::AnalysisResultErrorFlags, 0x80);
        rig.root.setProperty (Keys::StepsAreLocked, true);
        rig.root.setProperty (Keys::LevelTestIsOK, true);

        // The one change under test; everything checked below follows from it.
        rig.root.setProperty (c.key, c.value);

        // Comparing two bools checks both directions: a discarding key must give the reset value,
        // and another key must not.
        EXPECT_EQ (rig.state (0, 0) == "Ready", c.clearsCaptures) << c.key.toString();
        // A reset layer has only its first point ready; the others wait as Disabled.
        EXPECT_EQ (rig.state (0, 1) == "Disabled", c.clearsCaptures) << c.key.toString();
        EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::SelectedMeasureStepIndex)) == 0, c.clearsCaptures);
        EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::AnalysisResultErrorFlags)) == 0, c.clearsCaptures);
        EXPECT_EQ (! static_cast<bool> (rig.root.getProperty (Keys::StepsAreLocked)), c.clearsCaptures);
        EXPECT_EQ (! static_cast<bool> (rig.root.getProperty (Keys::LevelTestIsOK)), c.clearsLevelTest) << c.key.toString();
    }
}

//==============================================================================
TEST (EngineDrain, LevelTestStateFollowsTheProcessor)
{
    // The level 0.1 is -20 dBFS and inside the window; 0.001 is -60 dBFS and too quiet. The second
    // case has a good level but is stopped early.
    const struct
    {
        float micLevel;
        bool stop, passes;
    } cases[] = { { 0.1f, false, true }, { 0.1f, true, false }, { 0.001f, false, false } };

    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.openStored (fakeSettings (48000.0, 256));
        DeviceSimulator device (engine, [level = c.micLevel] (float, float, int64_t) { return level; });
        engine.getProcessor().startLevelTest();
        // Four blocks include one drain, after the third, which is what brings IsPlayingTest into
        // the root.
        device.run (DeviceSimulator::blockSize * 4);
        EXPECT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::IsPlayingTest)));
        if (c.stop)
            engine.getProcessor().stopLevelTest();
        // 2.5 seconds, or 120000 samples: more than the two seconds a good level needs to pass.
        device.run (48000 * 5 / 2);
        engine.drainEngineMessages();
        // Only the quiet case still plays: nobody stopped it, and its level never counts toward
        // passing.
        EXPECT_EQ (static_cast<bool> (rig.root.getProperty (Keys::IsPlayingTest)), ! c.stop && ! c.passes);
        EXPECT_EQ (static_cast<bool> (rig.root.getProperty (Keys::LevelTestIsOK)), c.passes);
    }
}

TEST (EngineDrain, ACompleteCaptureStoresItsRecordingsAndSelectsTheNextPoint)
{
    Rig rig (false); // the drain registers the sweep type on first use
    auto& engine = rig.openStored (fakeSettings (48000.0, 256));
    // Points 0 and 1 done, 2 failed, 3 not reached yet; capture point 4.
    rig.point (0, 0).setProperty (Keys::MeasureStepState, "Ok");
    rig.point (0, 1).setProperty (Keys::MeasureStepState, "Ok");
    rig.point (0, 2).setProperty (Keys::MeasureStepState, "Error");
    rig.point (0, 3).setProperty (Keys::MeasureStepState, "Disabled");
    // Selecting point 4 by hand leaves earlier points open, so the choice of the next point can be
    // told from a plain step to 5.
    rig.root.setProperty (Keys::SelectedMeasureStepIndex, 4);

    DeviceSimulator device (engine, bothMonitors);
    device.run (DeviceSimulator::blockSize);
    engine.getProcessor().startCapture();
    ASSERT_TRUE (device.runCapture (rig.root));

    auto point = rig.point (0, 4);
    EXPECT_EQ (rig.state (0, 4), "Ok");
    EXPECT_EQ (static_cast<int> (point.getProperty (Keys::MeasureStepErrorFlags)), 0);
    // A capture yields four sweeps, each a child node with its own one-channel buffer per side.
    ASSERT_EQ (point.getNumChildren(), 4);
    for (auto& sweep : point.getChildren())
    {
        EXPECT_EQ (sweep.getType(), Keys::SingleSweepData);
        for (const auto& key : { Keys::DataL, Keys::DataR })
        {
            auto buffer = RefCountedAudioBuffer::fromVar (sweep.getProperty (key));
            ASSERT_NE (buffer, nullptr);
            EXPECT_EQ (buffer->buffer.getNumChannels(), 1);
            EXPECT_EQ (buffer->sampleRate, 48000.0);
            // Rules out stored buffers that are merely silent.
            EXPECT_GT (buffer->buffer.getMagnitude (0, 0, buffer->buffer.getNumSamples()), 0.05f);
        }
    }
    EXPECT_NE (RefCountedAudioBuffer::fromVar (point.getProperty (Keys::RecordedTailL)), nullptr);
    EXPECT_NE (RefCountedAudioBuffer::fromVar (rig.root.getProperty (Keys::RecordedNoise)), nullptr);

    // The next point is the first one that is not Ok, counted from the start of the layer: 0 and 1
    // are done, so the failed point 2 comes before 3 and 5.
    EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::SelectedMeasureStepIndex)), 2);
    EXPECT_EQ (rig.state (0, 2), "Error"); // selected, but keeps its state
    EXPECT_EQ (rig.state (0, 3), "Disabled");
    EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::AnalysisResultLastOkStepInd)), 4);
    // The overall result describes the capture just judged; the earlier error of point 2 neither
    // colours it nor locks the steps.
    EXPECT_EQ (rig.root.getProperty (Keys::AnalysisResultState).toString(), "Ok");
    EXPECT_FALSE (static_cast<bool> (rig.root.getProperty (Keys::StepsAreLocked)));

    // Capturing the same point again replaces its sweeps.
    rig.root.setProperty (Keys::SelectedMeasureStepIndex, 4);
    // The finished capture moved the selection to point 2, so point 4 had to be selected again
    // first. Four children afterwards, not eight, show the replacement.
    engine.getProcessor().startCapture();
    ASSERT_TRUE (device.runCapture (rig.root));
    EXPECT_EQ (rig.point (0, 4).getNumChildren(), 4);
}

// The analysers are made for the first capture judged, long after the device
// was first prepared: they judge it at the rate the device runs at then (the
// device may have started at a rate they have no tables for), and once made
// they follow a change of rate.
TEST (EngineDrain, CapturesAreJudgedAtTheRateTheDeviceRunsAtAfterARateChange)
{
    // In the first case the analysers are first needed after the change to 44100. In the second a
    // capture at 48000 has already made them, so they have to follow.
    const struct
    {
        double firstRate;
        bool captureBeforeTheChange;
    } cases[] = { { 96000.0, false }, { 48000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstRate);
        Rig rig;
        // The device has to offer every rate the cases use, 96000 included.
        rig.profile->rates = { 44100.0, 48000.0, 96000.0 };
        auto& engine = rig.openStored (fakeSettings (c.firstRate, 256));
        ASSERT_EQ (engine.getDeviceRate(), c.firstRate);
        DeviceSimulator device (engine, bothMonitors);
        if (c.captureBeforeTheChange)
        {
            device.run (DeviceSimulator::blockSize);
            engine.getProcessor().startCapture();
            ASSERT_TRUE (device.runCapture (rig.root));
            ASSERT_EQ (rig.state (0, 0), "Ok");
        }

        engine.applyDeviceSetup (fakeSettings (44100.0, 256));
        ASSERT_EQ (engine.getDeviceRate(), 44100.0);
        // Set by hand so both cases capture point 1; only in the second has a finished capture
        // already moved the selection on.
        rig.root.setProperty (Keys::SelectedMeasureStepIndex, 1);
        device.run (DeviceSimulator::blockSize);
        engine.getProcessor().startCapture();
        ASSERT_TRUE (device.runCapture (rig.root));
        EXPECT_EQ (rig.state (0, 1), "Ok");
        EXPECT_EQ (static_cast<int> (rig.point (0, 1).getProperty (Keys::MeasureStepErrorFlags)), 0);
        EXPECT_EQ (rig.point (0, 1).getNumChildren(), 4);
    }
}

// Read across the cases, 0x10 appears when left is not heard, 0x20 when right is not, and 0x40
// when exactly one of them is missing. Silence gives 0x10 + 0x20 = 0x30, left only 0x20 + 0x40 =
// 0x60, right only 0x10 + 0x40 = 0x50. Clipping gives 0x80 and keeps no sweeps, while the other
// failures still store their four.
TEST (EngineDrain, FailedCapturesCarryTheirErrorFlags)
{
    const struct
    {
        const char* name;
        DeviceSimulator::Room room;
        juce::String state;
        int flags;
        int sweeps;
    } cases[] = {
        { "silent room", [] (float, float, int64_t) { return 0.0f; }, "Error", 0x30, 4 },
        { "left only", [] (float l, float, int64_t) { return 0.3f * l; }, "Error", 0x60, 4 },
        { "right only", [] (float, float r, int64_t) { return 0.3f * r; }, "Error", 0x50, 4 },
        { "clipping", [] (float l, float r, int64_t) { return 3.0f * (l + r); }, "Error", 0x80, 0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.openStored (fakeSettings (48000.0, 256));
        DeviceSimulator device (engine, c.room);
        device.run (DeviceSimulator::blockSize);
        engine.getProcessor().startCapture();
        ASSERT_TRUE (device.runCapture (rig.root)) << c.name;
        EXPECT_EQ (rig.state (0, 0), c.state) << c.name;
        // The point keeps its own flags and the root shows the same ones for the latest result.
        EXPECT_EQ (static_cast<int> (rig.point (0, 0).getProperty (Keys::MeasureStepErrorFlags)), c.flags) << c.name;
        EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::AnalysisResultErrorFlags)), c.flags) << c.name;
        EXPECT_EQ (rig.point (0, 0).getNumChildren(), c.sweeps) << c.name;
        EXPECT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::StepsAreLocked))) << c.name;
    }
}

TEST (EngineDrain, StoppedAndInterruptedCaptures)
{
    // A stop by the user puts the point back to Ready without an error; a device restart marks it
    // as failed with flag 0x1 and locks the steps.
    for (const bool stop : { true, false })
    {
        Rig rig;
        auto& engine = rig.openStored (fakeSettings (48000.0, 256));
        DeviceSimulator device (engine, bothMonitors);
        device.startCaptureAndPlayASecond();
        ASSERT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::CaptureInProgress)));
        // Progress above zero shows that the capture was really under way, so the zero at the end
        // is a reset.
        EXPECT_GT (static_cast<float> (rig.point (0, 0).getProperty (Keys::AnalysisProgress)), 0.0f);

        if (stop)
        {
            engine.getProcessor().stopCapture();
            // The engine needs a block of audio after the request before the end of the capture
            // can be drained.
            device.run (DeviceSimulator::blockSize);
        }
        else
        {
            // Called directly, as the device would do around a restart. No audio block is needed
            // here for the capture to end.
            engine.releaseResources(); // the device restarted
            engine.prepareToPlay (256, 48000.0);
        }
        // Needed in both cases: 189 blocks have been played so far, a multiple of three, so the
        // one extra block does not reach the simulator's next drain.
        engine.drainEngineMessages();

        EXPECT_FALSE (static_cast<bool> (rig.root.getProperty (Keys::CaptureInProgress)));
        EXPECT_EQ (rig.state (0, 0), stop ? "Ready" : "Error");
        EXPECT_EQ (static_cast<int> (rig.root.getProperty (Keys::AnalysisResultErrorFlags)), stop ? 0 : 0x1);
        EXPECT_EQ (static_cast<bool> (rig.root.getProperty (Keys::StepsAreLocked)), ! stop);
        // An unfinished capture leaves no partial sweeps behind.
        EXPECT_EQ (rig.point (0, 0).getNumChildren(), 0);
        EXPECT_EQ (static_cast<float> (rig.point (0, 0).getProperty (Keys::AnalysisProgress)), 0.0f);
    }
}

TEST (EngineDrain, ACaptureEndingBeyondTheLayerStillEndsTheCapture)
{
    Rig rig;
    auto& engine = rig.openStored (fakeSettings (48000.0, 256));
    DeviceSimulator device (engine, bothMonitors);
    device.startCaptureAndPlayASecond();
    ASSERT_TRUE (static_cast<bool> (rig.root.getProperty (Keys::CaptureInProgress)));

    // The layer's indices end at 6, so from here on the selection names no point that messages
    // could be written to.
    rig.root.setProperty (Keys::SelectedMeasureStepIndex, 12); // beyond the seven points
    const auto progressBefore = static_cast<float> (rig.point (0, 0).getProperty (Keys::AnalysisProgress));
    engine.getProcessor().stopCapture();
    // Eight blocks contain at least two drains, so no explicit one is needed.
    device.run (DeviceSimulator::blockSize * 8);

    EXPECT_FALSE (static_cast<bool> (rig.root.getProperty (Keys::CaptureInProgress)));
    EXPECT_EQ (static_cast<float> (rig.point (0, 0).getProperty (Keys::AnalysisProgress)), progressBefore);
    // An ordinary stop would have set this point to Ready. The capture flag in the root is cleared
    // all the same, otherwise the capture would seem to run on.
    EXPECT_EQ (rig.state (0, 0), "InProgress"); // messages for no point change no point
}

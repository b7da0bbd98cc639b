// The audio-device engine on a real JACK server (dummy backend, running
// faster than real time), with a simulated room between the program's
// monitor outputs and its microphone input.
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/Engine.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "tests/support/JackServer.h"
#include "tests/support/RoomSimulator.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3::Analysis::Engine;
using Zo::Products::Qel3::Common::State::Node;
using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;
using Zo::Testing::JackServer;
using Zo::Testing::RoomSimulator;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
const juce::ScopedJuceInitialiser_GUI juceInitialiser;

// What JUCE's JACK device calls its client, and the dummy backend's ports.
const std::string programClient = "JUCEJack";
const std::string systemCapture = "system:capture_1";

Node makeRoot()
{
    registerAnalysisNodeType();
    registerMeasureStepNodeType();
    registerSingleSweepDataNodeType();
    return Node (getAnalysisNodeType());
}

bool pumpUntil (const std::function<bool()>& done, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Two monitors in a small room: a direct sound and a few reflections each,
// an interface delay and about -17 dB from the monitors to the microphone.
RoomSimulator::Room makeRoom()
{
    RoomSimulator::Room room;
    room.leftImpulseResponse.assign (64, 0.0f);
    room.leftImpulseResponse[0] = 1.0f;
    room.leftImpulseResponse[23] = 0.45f;
    room.leftImpulseResponse[57] = -0.25f;
    room.rightImpulseResponse.assign (64, 0.0f);
    room.rightImpulseResponse[0] = 0.9f;
    room.rightImpulseResponse[31] = -0.4f;
    room.rightImpulseResponse[44] = 0.2f;
    room.delaySamples = 300;
    room.gain = std::pow (10.0f, -17.0f / 20.0f);
    return room;
}

class EngineOnJack : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<JackServer> (JackServer::Options { GetParam(), 256, 2, 2, 300 });
        ASSERT_TRUE (server->isRunning());
        room = std::make_unique<RoomSimulator> ("room", makeRoom());
        ASSERT_TRUE (room->isActive());

        DeviceSettings stored;
        stored.outputDevice = stored.inputDevice = "system";
        stored.sampleRate = GetParam();
        stored.bufferSize = 256;
        stored.inputChannels = { 0 };
        stored.outputChannels = { 0, 1 };
        engine = std::make_unique<Engine> (root, stored);
        ASSERT_TRUE (engine->getLastError().isEmpty()) << engine->getLastError();
        ASSERT_TRUE (pumpUntil ([this] { return engine->getDeviceRate() > 0.0; }, 5000));

        connectRoom();
    }

    void TearDown() override
    {
        engine.reset();
        room.reset();
        server.reset();
    }

    void connectRoom()
    {
        // The room stands between the monitors and the microphone; the
        // dummy backend's own capture port stays out of the way.
        server->disconnect (systemCapture, programClient + ":in_1");
        ASSERT_TRUE (server->connect (programClient + ":out_1", room->leftInputName()));
        ASSERT_TRUE (server->connect (programClient + ":out_2", room->rightInputName()));
        ASSERT_TRUE (server->connect (room->outputName(), programClient + ":in_1"));
    }

    bool passLevelTest()
    {
        engine->getProcessor().startLevelTest();
        return pumpUntil ([this] { return static_cast<bool> (root.getProperty (Keys::LevelTestIsOK)); }, 20000);
    }

    bool capture()
    {
        engine->getProcessor().startCapture();
        if (! pumpUntil ([this] { return static_cast<bool> (root.getProperty (Keys::CaptureInProgress)); }, 5000))
            return false;
        return pumpUntil ([this] { return ! static_cast<bool> (root.getProperty (Keys::CaptureInProgress)); }, 60000);
    }

    Node point (int index) const { return root.getChild (0).getChild (index); }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<RoomSimulator> room;
    Node root = makeRoot();
    std::unique_ptr<Engine> engine;
};
} // namespace

TEST_P (EngineOnJack, LevelTestAndTwoPointsThroughTheRoom)
{
    EXPECT_EQ (engine->getSettings().sampleRate, GetParam());
    EXPECT_TRUE (engine->isSetupValid());
    ASSERT_TRUE (passLevelTest());
    EXPECT_FALSE (static_cast<bool> (root.getProperty (Keys::IsPlayingTest)));

    for (int index : { 0, 1 })
    {
        ASSERT_EQ (static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex)), index);
        ASSERT_TRUE (capture());
        EXPECT_EQ (point (index).getProperty (Keys::MeasureStepState).toString(), "Ok");
        EXPECT_EQ (static_cast<int> (point (index).getProperty (Keys::MeasureStepErrorFlags)), 0);
        ASSERT_EQ (point (index).getNumChildren(), 4);
        const auto sweep = RefCountedAudioBuffer::fromVar (point (index).getChild (0).getProperty (Keys::DataL));
        ASSERT_NE (sweep, nullptr);
        EXPECT_EQ (sweep->sampleRate, GetParam());
        EXPECT_GT (sweep->buffer.getMagnitude (0, 0, sweep->buffer.getNumSamples()), 0.01f);
    }
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex)), 2);
    EXPECT_EQ (point (2).getProperty (Keys::MeasureStepState).toString(), "Ready");
    EXPECT_EQ (root.getProperty (Keys::AnalysisResultState).toString(), "Ok");
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultLastOkStepInd)), 1);
}

TEST_P (EngineOnJack, WithoutTheRoomBothChannelsAreTooWeak)
{
    server->disconnect (room->outputName(), programClient + ":in_1");
    ASSERT_TRUE (capture());
    EXPECT_EQ (point (0).getProperty (Keys::MeasureStepState).toString(), "Error");
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultErrorFlags)), 0x30);
    EXPECT_TRUE (static_cast<bool> (root.getProperty (Keys::StepsAreLocked)));
}

TEST_P (EngineOnJack, ALoudRoomClips)
{
    room->setGain (4.0f);
    ASSERT_TRUE (capture());
    EXPECT_EQ (point (0).getProperty (Keys::MeasureStepState).toString(), "Error");
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultErrorFlags)), 0x80);
    EXPECT_EQ (point (0).getNumChildren(), 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineOnJack, ::testing::Values (48000, 44100),
                          [] (const auto& info) { return "at" + std::to_string (info.param); });

// The audio-device engine on a real JACK server (dummy backend, running
// faster than real time), with a simulated room between the program's
// monitor outputs and its microphone input.
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/Engine.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MicResponse.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "dsp/analysis/MicrophoneCorrection.h"
#include "tests/support/JackServer.h"
#include "tests/support/MessageThread.h"
#include "tests/support/RoomSimulator.h"

#include <juce_events/juce_events.h>

#include "tests/analysis/engine/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace Zo::Products::Qel3::Analysis::Engine;
using Zo::Products::Qel3::Common::State::MeasurementRecord;
using Zo::Products::Qel3::Common::State::Node;
using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;
using Zo::Testing::JackServer;
using Zo::Testing::RoomSimulator;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
[[maybe_unused]] const bool messageThread = Zo::Testing::useMessageThread();

// The dummy backend's microphone port.
const std::string systemCapture = "system:capture_1";

bool pumpUntil (const std::function<bool()>& done, int limitMs)
{
    return Zo::Testing::pumpMessagesUntil (done, limitMs);
}

// |H(f)| of an impulse response at rate fs.
double magnitude (const std::vector<float>& h, double f, double fs)
{
    std::complex<double> sum;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += static_cast<double> (h[k]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * static_cast<double> (k) / fs);
    return std::abs (sum);
}

// A generic microphone's spectra carry the built-in curve of generic
// microphones times the user's calibration (flat here).
double genericCurveDb (double f)
{
    const auto curve = Zo::Lor::TK::MicrophoneCorrection::getCurve();
    if (f <= curve[1].frequency)
        return curve[1].level;
    for (std::size_t i = 2; i < curve.size(); ++i)
        if (f <= curve[i].frequency)
        {
            const double x = std::log (f / curve[i - 1].frequency) / std::log (static_cast<double> (curve[i].frequency) / curve[i - 1].frequency);
            return curve[i - 1].level + x * (curve[i].level - curve[i - 1].level);
        }
    return curve.back().level;
}

// The largest difference between the measured spectrum (packed: bin k at
// index 2k) and the room's response, both smoothed over a third of an octave
// between 30 Hz and 16 kHz (with the microphone's curve), after taking out the level the analyser
// normalises away.
double worstDeviationDb (const std::vector<float>& spectrum, const std::vector<float>& room, double fs)
{
    const double binWidth = fs / 32768.0;
    std::vector<double> deviations;
    for (double f = 30.0; f <= 16000.0; f *= std::pow (2.0, 1.0 / 12.0))
    {
        double measured = 0.0, expected = 0.0;
        int count = 0;
        const auto first = static_cast<int> (std::ceil (f * std::pow (2.0, -1.0 / 6.0) / binWidth));
        const auto last = static_cast<int> (std::floor (f * std::pow (2.0, 1.0 / 6.0) / binWidth));
        for (int k = first; k <= last; ++k, ++count)
        {
            measured += 20.0 * std::log10 (std::max (1.0e-9, static_cast<double> (spectrum[static_cast<std::size_t> (2 * k)])));
            expected += 20.0 * std::log10 (std::max (1.0e-9, magnitude (room, k * binWidth, fs))) + genericCurveDb (k * binWidth);
        }
        if (count > 0)
            deviations.push_back ((measured - expected) / count);
    }
    return Zo::Testing::worstDeviationFromMedian (deviations);
}

class EngineOnJack : public ::testing::Test
{
protected:
    void startUp (int rate)
    {
        // Long periods leave the unprivileged server room on a busy machine.
        server = std::make_unique<JackServer> (JackServer::Options { rate, 4096 });
        ASSERT_TRUE (server->isRunning());
        room = std::make_unique<RoomSimulator> ("room", RoomSimulator::smallRoom());
        ASSERT_TRUE (room->isActive());

        // A generic microphone whose calibration file is flat: the spectra
        // are the room's own.
        root.setProperty (Keys::SelectedMicType, "Generic");
        auto flat = new Zo::Products::Qel3::Common::State::MicResponse();
        flat->frequencies = { 10.0f, 1000.0f, 24000.0f };
        flat->levels = { 0.0f, 0.0f, 0.0f };
        root.setProperty (Keys::CustomMicResponse, juce::var (flat));
        root.setProperty (Keys::SampleRate, static_cast<double> (rate));

        DeviceSettings stored;
        stored.outputDevice = stored.inputDevice = "system";
        stored.sampleRate = rate;
        stored.bufferSize = 4096;
        stored.inputChannels = { 0 };
        stored.outputChannels = { 0, 1 };
        engine = std::make_unique<Engine> (root, stored);
        ASSERT_TRUE (engine->getLastError().isEmpty()) << engine->getLastError();
        ASSERT_TRUE (pumpUntil ([this] { return engine->getDeviceRate() > 0.0; }, 5000));
        EXPECT_EQ (engine->getSettings().sampleRate, rate);
        EXPECT_TRUE (engine->isSetupValid());

        // JUCE's JACK device names its client "JUCEJack", with a suffix when
        // an earlier client of that name is still closing.
        const auto clients = server->findPorts ("^JUCEJack[^:]*:in_1$");
        ASSERT_EQ (clients.size(), 1u);
        programClient = clients[0].substr (0, clients[0].find (':'));

        // The room stands between the monitors and the microphone; the
        // dummy backend's own capture port stays out of the way.
        server->disconnect (systemCapture, programClient + ":in_1");
        ASSERT_TRUE (server->connect (programClient + ":out_1", room->leftInputName()));
        ASSERT_TRUE (server->connect (programClient + ":out_2", room->rightInputName()));
        ASSERT_TRUE (server->connect (room->outputName(), programClient + ":in_1"));
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        engine.reset();
        room.reset();
        server.reset();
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

    // Level test, captures of the first points of the first layer, then the
    // measurement file of those points, loaded back.
    void measureAndSave (int rate, int numPoints)
    {
        ASSERT_NO_FATAL_FAILURE (startUp (rate));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (passLevelTest());
        EXPECT_FALSE (static_cast<bool> (root.getProperty (Keys::IsPlayingTest)));

        for (int index = 0; index < numPoints; ++index)
        {
            ASSERT_EQ (static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex)), index);
            ASSERT_TRUE (capture());
            EXPECT_EQ (point (index).getProperty (Keys::MeasureStepState).toString(), "Ok");
            EXPECT_EQ (static_cast<int> (point (index).getProperty (Keys::MeasureStepErrorFlags)), 0);
            ASSERT_EQ (point (index).getNumChildren(), 4);
            const auto sweep = RefCountedAudioBuffer::fromVar (point (index).getChild (0).getProperty (Keys::DataL));
            ASSERT_NE (sweep, nullptr);
            EXPECT_EQ (sweep->sampleRate, rate);
        }
        EXPECT_EQ (static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex)), numPoints);
        EXPECT_EQ (point (numPoints).getProperty (Keys::MeasureStepState).toString(), "Ready");
        EXPECT_EQ (root.getProperty (Keys::AnalysisResultState).toString(), "Ok");
        EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultLastOkStepInd)), numPoints - 1);

        // A measurement of just these positions: the others go.
        for (auto layer : root.getChildren())
            while (layer.getNumChildren() > (layer == root.getChild (0) ? numPoints : 0))
                layer.removeChild (layer.getNumChildren() - 1);
        root.setProperty (Keys::CorrectionName, "Jack Room");

        auto record = MeasurementRecord::fromAnalysisNode (root);
        ASSERT_NE (record, nullptr);
        juce::String error;
        const auto file = record->saveToFolder (folder, {}, &error);
        ASSERT_TRUE (file.existsAsFile()) << error;

        const auto loaded = Zo::Products::Qel3::Common::State::loadMeasurementFile (file, true, {});
        ASSERT_NE (loaded, nullptr);
        EXPECT_EQ (loaded->sampleRate, rate);
        EXPECT_EQ (loaded->steps.size(), static_cast<std::size_t> (numPoints));
        const auto simulated = RoomSimulator::smallRoom();
        EXPECT_LT (worstDeviationDb (loaded->fftLeft, simulated.leftImpulseResponse, rate), 1.0);
        EXPECT_LT (worstDeviationDb (loaded->fftRight, simulated.rightImpulseResponse, rate), 1.0);
        // The two monitors' rooms differ, and the comparison sees it.
        EXPECT_GT (worstDeviationDb (loaded->fftLeft, simulated.rightImpulseResponse, rate), 2.0);
    }

    std::unique_ptr<JackServer> server;
    std::string programClient;
    std::unique_ptr<RoomSimulator> room;
    Node root = Zo::Testing::makeAnalysisRoot();
    std::unique_ptr<Engine> engine;
    juce::File folder = juce::File::createTempFile ("qel-jack-test");
};
} // namespace

TEST_F (EngineOnJack, TwoPointsThroughTheRoomAt48000GiveTheRoomsSpectra)
{
    measureAndSave (48000, 2);
}

TEST_F (EngineOnJack, OnePointAt44100GivesTheRoomsSpectra)
{
    measureAndSave (44100, 1);
}

TEST_F (EngineOnJack, WithoutTheRoomBothChannelsAreTooWeak)
{
    ASSERT_NO_FATAL_FAILURE (startUp (48000));
    ASSERT_TRUE (server->disconnect (room->outputName(), programClient + ":in_1"));
    ASSERT_TRUE (capture());
    EXPECT_EQ (point (0).getProperty (Keys::MeasureStepState).toString(), "Error");
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultErrorFlags)), 0x30);
    EXPECT_TRUE (static_cast<bool> (root.getProperty (Keys::StepsAreLocked)));
}

TEST_F (EngineOnJack, ALoudRoomClips)
{
    ASSERT_NO_FATAL_FAILURE (startUp (48000));
    room->setGain (4.0f);
    ASSERT_TRUE (capture());
    EXPECT_EQ (point (0).getProperty (Keys::MeasureStepState).toString(), "Error");
    EXPECT_EQ (static_cast<int> (root.getProperty (Keys::AnalysisResultErrorFlags)), 0x80);
    EXPECT_EQ (point (0).getNumChildren(), 0);
}

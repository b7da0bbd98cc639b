#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "common/state/StateIds.h"
#include "common/state/UpdateQueue.h"
#include "common/state/VMResponse.h"
#include "correction/engine/CorrectionBindings.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/CustomTargets.h"
#include "correction/engine/SessionState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Zo::Products::Qel3;
using namespace Correction::Engine;
using Common::State::Node;
using Common::State::RefCountedAudioBuffer;
using Zo::Lor::FX::Qel3::Module;
namespace Keys = Common::State::CorrectionIds;

namespace
{
constexpr int spectrumLength = 32768;
juce::String speakerOf (const juce::String& room);

juce::var flatMeasurement (float magnitude, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer (2, spectrumLength);
    buffer.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < spectrumLength; ++i)
            if (i < 2 || i % 2 == 0)
                buffer.setSample (c, i, magnitude);
    return juce::var (new RefCountedAudioBuffer (std::move (buffer), rate));
}

// Plays the processor's part around the bindings: the three controllers,
// the update queue, the filter calculator and the module, and a tick that
// does what the processor's timer does with them.
struct Bindings : ::testing::Test
{
    void SetUp() override
    {
        registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
        for (const auto& entry : listCustomTargets())
            entry.file.deleteFile();

        module.prepare();
        module.setSampleRate (48000.0f);
        module.setMaxBlockSize (64);

        immediate = std::make_unique<Common::State::ValueTreeController> (nullptr, node);
        queued = std::make_unique<Common::State::ValueTreeController> (&updateQueue, node);
        moduleController = std::make_unique<ModuleUpdateController> (node);
        bindings = std::make_unique<CorrectionBindings> (node, *immediate, *queued, *moduleController, filterCalc,
                                                         [this] (Node& n) { return loadMeasurement (n); });
    }

    void TearDown() override
    {
        bindings.reset();
        moduleController.reset();
        queued.reset();
        immediate.reset();
        module.release();
    }

    // Stands in for the measurement file: a known room per name.
    bool loadMeasurement (Node& n)
    {
        const auto name = n.getProperty (Keys::Measurement).toString();
        loaderCalls.add (name);
        if (! rooms.contains (name))
            return false;
        n.setProperty (Keys::MeasurementFFT, flatMeasurement (rooms[name]));
        n.setProperty (Keys::CorrectionSpeaker, speakerOf (name));
        return true;
    }

    // The processor's timer: queued bindings, then the calculator's
    // results written into the node in the processor's order.
    std::vector<int> tick()
    {
        updateQueue.processAll();
        std::vector<int> kinds;
        FilterCalc::Result r;
        while (filterCalc.popResult (r))
        {
            kinds.push_back (r.kind);
            if (r.kind == FilterCalc::FilterReady && r.measurementChanged)
                ++measurementFilters;
            bindings->applyFilterResult (r, restoredFromSession);
        }
        return kinds;
    }

    // Ticks until a filter result has been written, or gives up after a
    // generous wait (only a broken calculator takes that long).
    bool waitForFilter()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            const auto kinds = tick();
            if (std::find (kinds.begin(), kinds.end(), FilterCalc::FilterReady) != kinds.end())
                return true;
            juce::Thread::sleep (2);
        }
        return false;
    }

    // Ticks until the filter for a new measurement has been written.
    bool waitForMeasurementFilter()
    {
        const int before = measurementFilters;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline && measurementFilters == before)
        {
            tick();
            juce::Thread::sleep (2);
        }
        return measurementFilters > before;
    }

    // Runs the audio side until the module has switched to its pending
    // filter, then until the trim has reached its target: the trim ramp
    // rises from silence at the start and approaches a new trim over some
    // 12 ms, and a response measured before would come out too quiet.
    bool playUntilSwitched (int maxBlocks = 20000)
    {
        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        float* channels[] = { left.data(), right.data() };
        const auto playSilence = [&] {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            module.processInPlace (channels, 64);
        };
        moduleController->runModuleUpdates (module);
        for (int b = 0; b < maxBlocks; ++b)
        {
            playSilence();
            if (module.hasFilter() && module.getSwapState() == Module::idle)
            {
                for (int settle = 0; settle < 48000 / 20 / 64; ++settle) // 50 ms
                    playSilence();
                return true;
            }
            juce::Thread::sleep (b % 64 == 0 ? 1 : 0);
        }
        return false;
    }

    // Plays silence: lets the trim's ramp arrive at its gain.
    void playSilence (int blocks)
    {
        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        float* channels[] = { left.data(), right.data() };
        for (int b = 0; b < blocks; ++b)
            module.processInPlace (channels, 64);
    }

    // The module's response to a unit impulse, `length` samples.
    std::vector<float> impulseResponse (int length)
    {
        std::vector<float> out;
        std::vector<float> left (64), right (64);
        for (int b = 0; b * 64 < length; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            if (b == 0)
                left[0] = right[0] = 1.0f;
            float* channels[] = { left.data(), right.data() };
            module.processInPlace (channels, 64);
            out.insert (out.end(), left.begin(), left.end());
        }
        return out;
    }

    Node node;
    Module module;
    FilterCalc filterCalc;
    Common::State::UpdateQueue updateQueue;
    std::unique_ptr<Common::State::ValueTreeController> immediate, queued;
    std::unique_ptr<ModuleUpdateController> moduleController;
    std::unique_ptr<CorrectionBindings> bindings;
    std::map<juce::String, float> rooms { { "Studio", 0.01f }, { "Boomy", 0.005f } };
    juce::StringArray loaderCalls;
    bool restoredFromSession = false;
    int measurementFilters = 0;
};

// A catalogue model other than the default, per room.
juce::String speakerOf (const juce::String& room)
{
    return Common::State::monitorModelIds()[room == "Boomy" ? 3 : 1].toString();
}

RefCountedAudioBuffer* delayFilter (int delay, int length, double rate)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    b.setSample (0, delay, 1.0f);
    b.setSample (1, delay, 1.0f);
    return new RefCountedAudioBuffer (std::move (b), rate);
}
} // namespace

TEST_F (Bindings, StartsFromTheUnitImpulseAndTheNodesModuleValues)
{
    ASSERT_TRUE (playUntilSwitched());
    EXPECT_EQ (module.getActiveLatencySamples(), 0.0f);

    // The trim rises from silence when the module starts; a switch that
    // comes sooner than that would measure the ramp, not the filter.
    playSilence (48);

    // The unit impulse at the host rate: nothing resampled, nothing delayed.
    const auto response = impulseResponse (1024);
    EXPECT_NEAR (response[0], 1.0f, 1e-6f);
    for (std::size_t i = 1; i < response.size(); ++i)
        ASSERT_NEAR (response[i], 0.0f, 1e-6f) << i;
}

TEST_F (Bindings, AFilterResultStagesOneConsistentFilterOnce)
{
    ASSERT_TRUE (playUntilSwitched());

    // A result changes the latency, the phase and the filter: one closure
    // for the module, carrying all three.
    FilterCalc::Result result;
    result.kind = FilterCalc::FilterReady;
    result.filter = delayFilter (100, 512, 48000.0);
    result.latency = 100;
    result.phase = FilterCalc::Phase::Linear;
    bindings->applyFilterResult (result, restoredFromSession);
    EXPECT_EQ (moduleController->runModuleUpdates (module), 1);

    ASSERT_TRUE (playUntilSwitched());
    EXPECT_EQ (module.getActiveLatencySamples(), Module::latencyFor (48000.0f, 512, 1, 100, 48000.0f));
    const auto response = impulseResponse (512);
    const auto peak = std::max_element (response.begin(), response.end()) - response.begin();
    EXPECT_EQ (peak, 100);

    // The same written key by key stages three times, each with what the
    // node held then (the first two with the old filter).
    node.setProperty (Keys::FilterIRLatency, 50);
    node.setProperty (Keys::FilterIRPhase, 0);
    node.setProperty (Keys::FilterIR, juce::var (delayFilter (50, 512, 48000.0)));
    EXPECT_EQ (moduleController->runModuleUpdates (module), 3);
}

TEST_F (Bindings, FiltersTheModuleCannotHoldNeverReachIt)
{
    ASSERT_TRUE (playUntilSwitched());
    const float before = module.getLatencySamples();
    node.setProperty (Keys::FilterIRPhase, 1);
    node.setProperty (Keys::FilterIRLatency, 20000);
    node.setProperty (Keys::FilterIR, juce::var (delayFilter (20000, 40000, 48000.0))); // longer than the module holds
    tick();
    moduleController->runModuleUpdates (module);
    EXPECT_EQ (module.getLatencySamples(), before);

    // Three channels is no correction filter: the pass-through impulse again,
    // as for an empty buffer, the key's default.
    juce::AudioBuffer<float> three (3, 256);
    three.clear();
    node.setProperty (Keys::FilterIR, juce::var (new RefCountedAudioBuffer (std::move (three), 48000.0)));
    ASSERT_TRUE (playUntilSwitched());
    EXPECT_EQ (module.getActiveLatencySamples(), 0.0f);
    node.setProperty (Keys::FilterIR, juce::var (new RefCountedAudioBuffer()));
    EXPECT_EQ (moduleController->runModuleUpdates (module), 1);
}

TEST_F (Bindings, MeasurementChangeLoadsSpectraAndSpeakerAndDesignsAFilter)
{
    EXPECT_EQ (loaderCalls.size(), 0); // nothing stored yet: nothing to load
    node.setProperty (Keys::Measurement, "Boomy");
    EXPECT_EQ (loaderCalls, juce::StringArray { "Boomy" });
    EXPECT_EQ (node.getProperty (Keys::CorrectionSpeaker).toString(), speakerOf ("Boomy"));
    EXPECT_NE (speakerOf ("Boomy"), Common::State::defaultMonitorModelId().toString());
    ASSERT_NE (RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT)), nullptr);

    ASSERT_TRUE (waitForFilter());
    // A room at half the reference level asks for +6 dB: the trim that keeps
    // the output from clipping is -6 dB.
    EXPECT_NEAR (static_cast<float> (node.getProperty (Keys::MaxAllowableTrim)), -6.02f, 0.05f);
    const auto filter = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::FilterIR));
    ASSERT_NE (filter, nullptr);
    EXPECT_EQ (filter->buffer.getNumChannels(), 2);

    // The boost is in the filter, and the -6 dB trim that keeps it from
    // clipping is in force on the module.
    const float filterPeak = filter->buffer.getMagnitude (0, 0, filter->buffer.getNumSamples());
    EXPECT_GT (filterPeak, 1.5f);
    EXPECT_NEAR (static_cast<float> (node.getProperty (Keys::Trim)), -6.02f, 0.05f);
    tick();
    ASSERT_TRUE (playUntilSwitched());
    const auto response = impulseResponse (64);
    EXPECT_NEAR (*std::max_element (response.begin(), response.end()), filterPeak * 0.5f, 0.02f);
}

TEST_F (Bindings, AMeasurementThatDoesNotLoadChangesNothing)
{
    node.setProperty (Keys::Measurement, "Studio");
    const auto spectra = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
    ASSERT_NE (spectra, nullptr);
    waitForFilter();
    const auto filter = node.getProperty (Keys::FilterIR);

    node.setProperty (Keys::Measurement, "Gone");
    EXPECT_EQ (RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT)), spectra);
    // The name goes back to the measurement whose spectra the node holds.
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Studio");
    EXPECT_EQ (loaderCalls, (juce::StringArray { "Studio", "Gone" }));
    tick();
    EXPECT_FALSE (filterCalc.hasPendingRequest());
    EXPECT_EQ (node.getProperty (Keys::FilterIR), filter);
}

TEST_F (Bindings, FlatAndMissingTargetsResetThePresetKeysAndTheSelectedPoint)
{
    node.setProperty (Keys::Target, "Custom 1"); // no file yet: the defaults
    node.setProperty (Keys::SmoothingType, "Max");
    node.setProperty (Keys::LowRange, 80.0f);
    node.getChild (0).setProperty (Keys::PointGain, 3.0f);
    ASSERT_TRUE (saveCurrentTarget (node));

    for (const juce::String target : { "Flat", "Custom 2" }) // Custom 2 has no file
    {
        node.setProperty (Keys::SelectedCustomPoint, 2);
        node.setProperty (Keys::Target, target);
        EXPECT_EQ (static_cast<int> (node.getProperty (Keys::SelectedCustomPoint)), -1) << target;
        EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Med") << target;
        EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::LowRange)), 20.0f) << target;
        EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (0).getProperty (Keys::PointGain)), 0.0f) << target;
    }

    node.setProperty (Keys::Target, "Custom 1");
    EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Max");
    EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (0).getProperty (Keys::PointGain)), 3.0f);
}

TEST_F (Bindings, VirtualDeviceSelectsItsResponse)
{
    node.setProperty (Keys::VirtualMonitoring, "K22");
    auto response = Common::State::VMResponse::fromVar (node.getProperty (Keys::VirtualMonitoringResponse));
    ASSERT_NE (response, nullptr);
    EXPECT_FALSE (response->frequencies.empty());

    node.setProperty (Keys::VirtualMonitoring, "Off");
    response = Common::State::VMResponse::fromVar (node.getProperty (Keys::VirtualMonitoringResponse));
    ASSERT_NE (response, nullptr);
    EXPECT_TRUE (response->frequencies.empty());
    EXPECT_EQ (response->width, 1.0f);
}

TEST_F (Bindings, DesignKeysAndTargetPointsAskForANewFilterAtTheNextTick)
{
    node.setProperty (Keys::Measurement, "Studio");
    ASSERT_TRUE (waitForFilter());
    while (! tick().empty() || filterCalc.hasPendingRequest())
        juce::Thread::sleep (2);

    node.getChild (3).setProperty (Keys::PointGain, 2.0f);
    EXPECT_FALSE (filterCalc.hasPendingRequest()); // not before the tick
    EXPECT_TRUE (waitForFilter());

    node.setProperty (Keys::Trim, -3.0f); // not a design key
    updateQueue.processAll();
    EXPECT_FALSE (filterCalc.hasPendingRequest());
}

TEST_F (Bindings, ARestoredTrimSurvivesOnlyTheMeasurementItsSessionBrought)
{
    const auto trim = [this] { return static_cast<float> (node.getProperty (Keys::Trim)); };

    node.setProperty (Keys::Measurement, "Studio");
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_NEAR (trim(), 0.0f, 0.05f); // a new measurement sets the largest trim that cannot clip
    node.setProperty (Keys::Trim, -10.0f);
    const auto session = node.createSavedTree (Common::State::Ids::SavedToSession);

    node.setProperty (Keys::Measurement, "Boomy");
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_NEAR (trim(), -6.02f, 0.05f);

    // The session brings "Studio" back with its trim: the filter for it keeps -10 dB.
    restoredFromSession = bindings->restoreSession (session);
    EXPECT_TRUE (restoredFromSession);
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Studio");
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_FLOAT_EQ (trim(), -10.0f);
    EXPECT_FALSE (restoredFromSession);

    node.setProperty (Keys::Measurement, "Boomy");
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_NEAR (trim(), -6.02f, 0.05f);

    // A session of the measurement already loaded brings no new filter: its
    // trim applies now, and the next measurement the user picks sets its own.
    node.setProperty (Keys::Trim, -12.0f);
    const auto sameMeasurement = node.createSavedTree (Common::State::Ids::SavedToSession);
    node.setProperty (Keys::Trim, -1.0f);
    restoredFromSession = bindings->restoreSession (sameMeasurement);
    EXPECT_FALSE (restoredFromSession);
    EXPECT_FLOAT_EQ (trim(), -12.0f);

    node.setProperty (Keys::Measurement, "Studio");
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_NEAR (trim(), 0.0f, 0.05f);

    // A session restored while the filter of a measurement chosen just before
    // is still being designed (a host opening a project right after the
    // plug-in picked its start-up measurement) keeps its trim for it.
    node.setProperty (Keys::Trim, -7.0f);
    node.setProperty (Keys::Measurement, "Boomy");
    const auto boomySession = node.createSavedTree (Common::State::Ids::SavedToSession);
    node.setProperty (Keys::Measurement, "Studio");
    ASSERT_TRUE (waitForMeasurementFilter());
    node.setProperty (Keys::Measurement, "Boomy");
    EXPECT_TRUE (bindings->isMeasurementFilterPending());
    restoredFromSession = bindings->restoreSession (boomySession);
    EXPECT_TRUE (restoredFromSession);
    ASSERT_TRUE (waitForMeasurementFilter());
    EXPECT_FLOAT_EQ (trim(), -7.0f);
    EXPECT_FALSE (bindings->isMeasurementFilterPending());
}

TEST_F (Bindings, ASessionWithAnotherListOfTargetPointsKeepsTheNodesPoints)
{
    node.setProperty (Keys::Measurement, "Studio");
    ASSERT_TRUE (waitForFilter());
    node.getChild (2).setProperty (Keys::PointGain, 2.0f);
    const auto saved = node.createSavedTree (Common::State::Ids::SavedToSession);

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> damage;
    };
    const Case cases[] = {
        { "no points", [] (juce::ValueTree& t) { t.removeAllChildren (nullptr); } },
        { "five points", [] (juce::ValueTree& t) { t.removeChild (5, nullptr); } },
        { "seven points", [] (juce::ValueTree& t) { t.appendChild (t.getChild (0).createCopy(), nullptr); } },
        { "a point of another type", [] (juce::ValueTree& t) {
             t.removeChild (1, nullptr);
             t.addChild (juce::ValueTree ("Point"), 1, nullptr);
         } },
        { "a point with points inside", [] (juce::ValueTree& t) { t.getChild (3).appendChild (juce::ValueTree (Keys::CustomPointNode), nullptr); } },
        { "a frequency that is no number", [] (juce::ValueTree& t) { t.getChild (4).setProperty (Keys::PointFreq, "loud", nullptr); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto blob = saved.createCopy();
        c.damage (blob);
        blob.setProperty (Keys::SmoothingType, "Max", nullptr);
        node.setProperty (Keys::SmoothingType, "Min");
        node.getChild (2).setProperty (Keys::PointGain, 2.0f);

        bindings->restoreSession (blob);
        EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Max"); // the rest is restored
        ASSERT_EQ (node.getNumChildren(), 6);
        EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointGain)), 2.0f);

        // Filters are still designed from the points...
        while (! tick().empty() || filterCalc.hasPendingRequest())
            juce::Thread::sleep (2);
        node.getChild (0).setProperty (Keys::PointGain, 1.0f);
        EXPECT_TRUE (waitForFilter());

        // ...and "Flat" resets all six.
        node.setProperty (Keys::Target, "Flat");
        ASSERT_EQ (node.getNumChildren(), 6);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (i).getProperty (Keys::PointFreq)), defaultTargetPointFrequencies[(std::size_t) i]);
            EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (i).getProperty (Keys::PointGain)), 0.0f);
        }
        node.setProperty (Keys::Target, "");
    }

    // A list of the schema's shape is the session's own: its points return.
    bindings->restoreSession (saved);
    EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointGain)), 2.0f);
}

TEST (FilterCalcRequests, ANewMeasurementSurvivesANewerRequestThatSupersedesIt)
{
    registerCorrectionNodeType();
    Node node (Keys::Qel3CorrectionNode);
    node.setProperty (Keys::MeasurementFFT, flatMeasurement (0.01f));

    FilterCalc calc;
    std::atomic<bool> release { false };
    calc.setCalculationStartHook ([&release] { while (! release.load()) juce::Thread::sleep (1); });

    calc.requestCalculation (node, false); // busy with this one
    while (! calc.popResult (*std::make_unique<FilterCalc::Result>()))
        juce::Thread::sleep (1);
    calc.requestCalculation (node, true);  // a new measurement...
    calc.requestCalculation (node, false); // ...then a point moves before the thread gets to it
    release = true;

    std::vector<bool> changed;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (changed.empty() && juce::Time::getMillisecondCounter() < deadline)
    {
        FilterCalc::Result r;
        if (calc.popResult (r))
        {
            if (r.kind == FilterCalc::FilterReady)
                changed.push_back (r.measurementChanged);
        }
        else
            juce::Thread::sleep (1);
    }
    // The first design was given up for the newer requests; the one filter
    // that comes out is for the newest state and says the measurement changed.
    EXPECT_EQ (changed, std::vector<bool> { true });
}

TEST_F (Bindings, TearingTheBindingsDownLeavesTheControllersSafe)
{
    bindings.reset();
    Node point (Keys::CustomPointNode);
    node.addChild (point); // the child callbacks no longer name the design binding
    node.removeChild (6);
    node.setProperty (Keys::Trim, -2.0f);
    node.setProperty (Keys::FilterIRPhase, 1);
    updateQueue.processAll();
    EXPECT_FALSE (filterCalc.hasPendingRequest());
}

TEST_F (Bindings, MeasurementFilesDriveTheDesignThroughTheDefaultLoader)
{
    bindings.reset();
    bindings = std::make_unique<CorrectionBindings> (node, *immediate, *queued, *moduleController, filterCalc);

    Common::State::MeasurementRecord record;
    record.name = "Booth";
    record.sampleRate = 44100.0;
    record.micType = "Generic";
    record.speakerId = Common::State::parseSpeakerId (speakerOf ("Boomy"));
    record.fftLeft.assign (Common::State::MeasurementRecord::spectrumSize, 0.005f);
    record.fftRight.assign (Common::State::MeasurementRecord::spectrumSize, 0.005f);
    const auto file = record.saveToFile();
    ASSERT_TRUE (file.existsAsFile());

    node.setProperty (Keys::Measurement, "Booth");
    EXPECT_EQ (node.getProperty (Keys::CorrectionSpeaker).toString(), speakerOf ("Boomy"));
    const auto spectra = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
    ASSERT_NE (spectra, nullptr);
    EXPECT_EQ (spectra->sampleRate, 44100.0);
    ASSERT_TRUE (waitForFilter());
    EXPECT_NEAR (static_cast<float> (node.getProperty (Keys::Trim)), -6.02f, 0.05f);

    // A name without a file, and one that tries to leave the folder: nothing changes.
    for (const juce::String name : { "No such room", "../Booth", "../../Documents/Booth" })
    {
        node.setProperty (Keys::Measurement, name);
        EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Booth") << name;
        EXPECT_EQ (RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT)), spectra) << name;
    }
    file.deleteFile();
}

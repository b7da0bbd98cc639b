/*
 * Drives the correction from a measurement file to filtered audio and compares the measured
 * response with the one calculated from a synthetic room. A property set on the node reaches the
 * calculator through the bindings; settle() feeds the results back, lets the module take the new
 * filter and waits for the swap to end. measureResponse() then plays noise through the module and
 * returns its gain as a function of frequency. Each property change therefore needs a settle()
 * before the next measurement, or the old filter would be measured.
 */
#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/StateIds.h"
#include "common/state/UpdateQueue.h"
#include "common/state/VMResponse.h"
#include "correction/engine/CorrectionBindings.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/CustomTargets.h"
#include "correction/engine/design/CorrectionDesign.h"
#include "correction/engine/design/TargetPoints.h"
#include "correction/engine/SessionState.h"
#include "dsp/fft/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Zo::Products::Qel3;
using namespace Correction::Engine;
using Common::State::Node;
using Common::State::RefCountedAudioBuffer;
using Zo::Lor::FX::Qel3::Module;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Sets the module's rate and also converts FFT bins to hertz in measureResponse(), so both have to
// use this one constant.
constexpr double hostRate = 48000.0;
// Counts floats, not bins: two per bin give a spacing of rate / 32768, about 1.46 Hz at 48 kHz.
constexpr int spectrumLength = 32768;

// The synthetic room, in dB: a broad +6 dB bass bump at 100 Hz and a
// -4 dB dip at 2 kHz, on the measurement's reference level.
double roomDb (double f)
{
    // The logarithms below need a positive frequency.
    if (f <= 0.0)
        return 0.0;
    // Distance from the centre in octaves, divided by the bell's width. At 100 Hz it is 0 and the
    // bump gives its full 6 dB; at about 152 Hz, 0.6 octaves up, it is 1 and leaves 6 * exp(-0.5),
    // about 3.6 dB.
    const auto bump = std::log2 (f / 100.0) / 0.6;
    const auto dip = std::log2 (f / 2000.0) / 0.8;
    return 6.0 * std::exp (-0.5 * bump * bump) - 4.0 * std::exp (-0.5 * dip * dip);
}

// The synthetic room's measurement file: both spectra in the packed
// layout, magnitudes in the real parts, on the 0.01 reference.
juce::File writeRoomMeasurement (const juce::String& name, double rate)
{
    Common::State::MeasurementRecord record;
    record.name = name;
    record.sampleRate = rate;
    record.micType = "Generic";
    record.speakerId = Common::State::parseSpeakerId (Common::State::defaultMonitorModelId().toString());
    std::vector<float> spectrum (spectrumLength, 0.0f);
    // The packed layout puts the two purely real bins in the first pair: DC in slot 0 and the
    // half-rate bin in slot 1. DC gets the plain reference, which is 0 dB.
    spectrum[0] = 0.01f;
    spectrum[1] = static_cast<float> (0.01 * std::pow (10.0, roomDb (rate / 2) / 20.0));
    // Starts at 1 because the first pair is already filled. Bin 1365 lies at about 1999.5 Hz,
    // where the room has -4 dB, so slot 2730 gets 0.01 * 0.631, about 0.0063; the imaginary slot
    // after it stays 0.
    for (int k = 1; k < spectrumLength / 2; ++k)
        spectrum[static_cast<std::size_t> (2 * k)] = static_cast<float> (0.01 * std::pow (10.0, roomDb (k * rate / spectrumLength) / 20.0));
    // Both sides get the same room, which is why measuring the left output alone is enough later
    // on.
    record.fftLeft = spectrum;
    record.fftRight = spectrum;
    return record.saveToFile();
}

// The processor's part: controllers, queue, calculator, module and its
// timer.
struct EndToEnd : ::testing::Test
{
    // The node type is registered before a node of that type is created, and the controllers exist
    // before the bindings that are built on them.
    void SetUp() override
    {
        registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
        // Custom targets left by earlier runs would replace the flat defaults that the test
        // expects on first choosing "Custom 1".
        for (const auto& entry : listCustomTargets())
            entry.file.deleteFile();
        module.prepare();
        module.setSampleRate (static_cast<float> (hostRate));
        // The largest block the module is prepared for; settle() and measureResponse() both
        // process exactly 64 samples at a time.
        module.setMaxBlockSize (64);
        immediate = std::make_unique<Common::State::ValueTreeController> (nullptr, node);
        // Both controllers work on the same node, but this one is given the queue, which settle()
        // empties with processAll().
        queued = std::make_unique<Common::State::ValueTreeController> (&updateQueue, node);
        moduleController = std::make_unique<ModuleUpdateController> (node);
        bindings = std::make_unique<CorrectionBindings> (node, *immediate, *queued, *moduleController, filterCalc);
    }

    // Takes things down in reverse order of construction, so the bindings go before the
    // controllers they were given.
    void TearDown() override
    {
        bindings.reset();
        moduleController.reset();
        queued.reset();
        immediate.reset();
        module.release();
    }

    // Timer ticks until the calculator has finished a design and the
    // module has switched to its filter.
    void settle()
    {
        // Gives the calculator up to 30 seconds. The queue is emptied in each round, before the
        // results are fetched.
        bool finished = false;
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (! finished && juce::Time::getMillisecondCounter() < deadline)
        {
            updateQueue.processAll();
            FilterCalc::Result r;
            while (filterCalc.popResult (r))
            {
                // Stays true once a finished result has been seen, even if more results follow in
                // the same round. Results of other kinds are applied as well but do not end the
                // wait.
                finished = finished || r.kind == FilterCalc::Finished;
                bindings->applyFilterResult (r, restoredFromSession);
            }
            juce::Thread::sleep (2);
        }
        ASSERT_TRUE (finished);
        updateQueue.processAll(); // the filter binding
        // Has to follow the queue run above, so that updates posted there reach the module now.
        moduleController->runModuleUpdates (module);

        std::vector<float> l (64), r (64);
        float* channels[] = { l.data(), r.data() };
        for (int b = 0; b < 100000; ++b)
        {
            // Processing happens in place, so the buffers hold the last output and must be cleared
            // to feed silence again.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            module.processInPlace (channels, 64);
            // The earliest return is at b = 801, after 802 blocks or 51328 samples, about 1.07
            // seconds of audio at 48 kHz.
            if (module.getSwapState() == Module::idle && b > 800) // the trim glide is over as well
                return;
            // The loop runs as fast as the machine allows; short sleeps leave time for work on
            // other threads.
            if (b % 64 == 0)
                juce::Thread::sleep (1);
        }
        FAIL() << "the module never switched";
    }

    // Plays white noise through the module and measures output over
    // input: cross spectrum over input power, averaged over frames and
    // over a sixth of an octave around f, in dB.
    std::function<double (double)> measureResponse()
    {
        constexpr int frame = 8192, frames = 48;
        // The fixed seed repeats the same noise in every call, so differences between two
        // measurements come from the filter and not from the signal.
        std::mt19937 random (7);
        std::normal_distribution<float> gauss (0.0f, 0.1f);
        std::vector<float> in (static_cast<std::size_t> (frame * (frames + 4))), out (in.size());
        for (auto& x : in)
            x = gauss (random);
        std::vector<float> l (64), r (64);
        // A frame of 8192 samples is a whole number of 64-sample blocks, so the last copy ends
        // exactly at the end of the input.
        for (std::size_t start = 0; start < in.size(); start += 64)
        {
            std::copy_n (in.begin() + static_cast<std::ptrdiff_t> (start), 64, l.begin());
            // The input is kept in its own vector because the module overwrites the channel
            // buffers, and the spectra need both signals.
            std::copy_n (l.begin(), 64, r.begin());
            float* channels[] = { l.data(), r.data() };
            module.processInPlace (channels, 64);
            std::copy_n (l.begin(), 64, out.begin() + static_cast<std::ptrdiff_t> (start));
        }

        Zo::Lor::TK::RealFFT fft (frame);
        std::vector<double> crossRe (frame / 2), crossIm (frame / 2), power (frame / 2);
        // Two extra floats make room for 4097 complex bins, frame / 2 + 1.
        std::vector<float> x (frame + 2), y (frame + 2);
        for (int f = 2; f < frames + 2; ++f) // skip the first frames: the filter's tail fills in
        {
            for (int i = 0; i < frame; ++i)
            {
                // A Hann window, applied alike to input and output, limits leakage between bins
                // and cancels out in the ratio.
                const auto w = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / frame));
                x[static_cast<std::size_t> (i)] = in[static_cast<std::size_t> (f * frame + i)] * w;
                y[static_cast<std::size_t> (i)] = out[static_cast<std::size_t> (f * frame + i)] * w;
            }
            fft.forward (x.data());
            fft.forward (y.data());
            for (int k = 1; k < frame / 2; ++k)
            {
                const double xr = x[2u * k], xi = x[2u * k + 1], yr = y[2u * k], yi = y[2u * k + 1];
                // Sums output times the conjugate of the input. Parts of the output unrelated to
                // the input average out over the frames, while the input's own share adds up.
                crossRe[static_cast<std::size_t> (k)] += yr * xr + yi * xi;
                crossIm[static_cast<std::size_t> (k)] += yi * xr - yr * xi;
                power[static_cast<std::size_t> (k)] += xr * xr + xi * xi;
            }
        }
        // Captures copies, so each returned function keeps its own measurement and can still be
        // compared after the filter has changed.
        return [crossRe, crossIm, power] (double f) {
            const double binHz = hostRate / frame;
            // A twelfth of an octave to either side. For 1000 Hz, with bins 5.86 Hz apart, this
            // runs from bin 161 to 181; at 40 Hz only bins 6 to 8 remain.
            const auto lo = static_cast<int> (std::floor (f * std::pow (2.0, -1.0 / 12) / binHz));
            const auto hi = static_cast<int> (std::ceil (f * std::pow (2.0, 1.0 / 12) / binHz));
            double gain = 0.0;
            int n = 0;
            // Bin 0 is left out because nothing was summed there and the division would be 0 / 0.
            // Taking the magnitude drops the phase, so a delay that is short against the frame
            // hardly matters. An output at half the input gives 0.5, or about -6 dB.
            for (int k = std::max (lo, 1); k <= hi; ++k, ++n)
                gain += std::hypot (crossRe[static_cast<std::size_t> (k)], crossIm[static_cast<std::size_t> (k)]) / power[static_cast<std::size_t> (k)];
            return 20.0 * std::log10 (gain / n);
        };
    }

    // Read from the node because the test does not set the trim; it arrives with the design.
    // Subtracting it from a measurement leaves the shape of the correction.
    double trimDb() const { return static_cast<double> (node.getProperty (Keys::Trim)); }

    static std::vector<double> checkFrequencies()
    {
        std::vector<double> f;
        // Third-octave steps from 40 Hz give 26 frequencies, the last near 12.9 kHz, since the
        // next step would pass 16 kHz.
        for (double x = 40.0; x <= 16000.0; x *= std::pow (2.0, 1.0 / 3.0))
            f.push_back (x);
        return f;
    }

    Node node;
    Module module;
    FilterCalc filterCalc;
    Common::State::UpdateQueue updateQueue;
    std::unique_ptr<Common::State::ValueTreeController> immediate, queued;
    std::unique_ptr<ModuleUpdateController> moduleController;
    std::unique_ptr<CorrectionBindings> bindings;
    // Handed to the bindings with each calculator result; false until the test restores a session.
    bool restoredFromSession = false;
};
} // namespace

// One long sequence in which later steps are compared with the responses measured earlier, so the
// order of the sections matters.
TEST_F (EndToEnd, CorrectedResponseIsTheInverseOfTheRoomAndFollowsDeviceAndTarget)
{
    // The name must equal the property value set next, since that is what selects the measurement.
    ASSERT_TRUE (writeRoomMeasurement ("Synthetic room", 48000.0).existsAsFile());
    node.setProperty (Keys::Measurement, "Synthetic room");
    settle();
    EXPECT_NEAR (trimDb(), -4.0, 0.3); // the largest boost, at the dip

    const auto corrected = measureResponse();
    // Expects about -6 dB at 100 Hz and +4 dB at 2 kHz relative to the trim. With a trim of -4 the
    // strongest boost thus ends at 0 dB.
    for (double f : checkFrequencies())
        EXPECT_NEAR (corrected (f) - trimDb(), -roomDb (f), 1.0) << f << " Hz";

    // A virtual device shapes the response by its own curve.
    node.setProperty (Keys::VirtualMonitoring, "M48C");
    settle();
    const auto device = Common::State::VMResponse::fromVar (node.getProperty (Keys::VirtualMonitoringResponse));
    ASSERT_NE (device, nullptr);
    // Fatal because the lookup below uses size() - 1 and back(), which need at least one point.
    ASSERT_FALSE (device->frequencies.empty());
    const auto deviceDb = [&device] (double f) {
        const auto& fs = device->frequencies;
        // Needs ascending frequencies. Takes the first point at or above f without interpolating;
        // the clamp falls back to the last point when f lies beyond the curve.
        const auto it = std::lower_bound (fs.begin(), fs.end(), static_cast<float> (f));
        const auto i = static_cast<std::size_t> (std::clamp<std::ptrdiff_t> (it - fs.begin(), 0, static_cast<std::ptrdiff_t> (fs.size() - 1)));
        return static_cast<double> (device->levels[i] - device->referenceLevel);
    };
    // Compared from 60 Hz on: below, this small monitor falls by 15 to 30 dB
    // per octave, steeper than the filter's smoothing follows.
    const auto withDevice = measureResponse();
    for (double f : checkFrequencies())
    {
        // Also skips frequencies above the device's last point, where the lookup would just repeat
        // its end value.
        if (f < 60.0 || f > device->frequencies.back())
            continue;
        // Subtracting the earlier response removes the room's correction and leaves the device's
        // curve.
        EXPECT_NEAR (withDevice (f) - corrected (f), deviceDb (f), 1.0) << f << " Hz with the device";
    }

    // Back to no device, and a user target curve with a point raised by
    // 4 dB: the response follows the curve through the points.
    node.setProperty (Keys::VirtualMonitoring, "Off");
    node.setProperty (Keys::Target, "Custom 1"); // no file yet: the flat defaults
    node.getChild (3).setProperty (Keys::PointGain, 4.0f);
    // Written to disk so that leaving for "Flat" and coming back to "Custom 1" below can bring the
    // raised point back.
    ASSERT_TRUE (saveCurrentTarget (node));
    settle();
    TargetPoints points;
    // The expected curve is built from the points as the node now holds them, so it also covers
    // the five that were left alone.
    for (int i = 0; i < 6; ++i)
        points.setPoint (i, static_cast<float> (node.getChild (i).getProperty (Keys::PointFreq)),
                         CorrectionDesign::targetPointGain (static_cast<float> (node.getChild (i).getProperty (Keys::PointGain))));
    const auto checks = checkFrequencies();
    const auto target = points.evaluate (std::vector<float> (checks.begin(), checks.end()));
    const auto withTarget = measureResponse();
    // The target gains are linear and are turned into dB before being added to the inverse of the
    // room.
    for (std::size_t i = 0; i < checks.size(); ++i)
        EXPECT_NEAR (withTarget (checks[i]) - trimDb(), -roomDb (checks[i]) + 20.0 * std::log10 (target[i]), 1.0)
            << checks[i] << " Hz with the target";
    // Makes sure the raised point is audible at all, which a comparison within 1 dB of the
    // calculated curve does not state directly.
    EXPECT_GT (withTarget (1600.0) - corrected (1600.0), 2.0);

    // "Flat" and back to the user's curve.
    node.setProperty (Keys::Target, "Flat");
    settle();
    const auto flat = measureResponse();
    node.setProperty (Keys::Target, "Custom 1");
    settle();
    const auto custom = measureResponse();
    for (double f : checks)
    {
        // Tighter than the 1 dB used against calculated curves, because both sides are
        // measurements made with the same noise. The trim is not subtracted, so the overall level
        // has to return too.
        EXPECT_NEAR (flat (f), corrected (f), 0.3) << f << " Hz flat";
        EXPECT_NEAR (custom (f), withTarget (f), 0.3) << f << " Hz custom";
    }

    // The host saves the session; later changes are undone by restoring it.
    const auto session = node.createSavedTree (Common::State::Ids::SavedToSession);
    // Both changes come after the snapshot: a point in a child node and a property of the root, so
    // the restore has to reach both levels.
    node.getChild (3).setProperty (Keys::PointGain, -3.0f);
    node.setProperty (Keys::VirtualMonitoring, "K22");
    // Lets the changed state become the active filter first; otherwise the restore might be
    // compared with a module that had not moved away.
    settle();
    // The flag must be set before the next settle(), which passes it on with the results of the
    // restored state.
    restoredFromSession = bindings->restoreSession (session);
    settle();
    EXPECT_EQ (node.getProperty (Keys::VirtualMonitoring).toString(), "Off");
    EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (3).getProperty (Keys::PointGain)), 4.0f);
    // Measured again because correct property values alone would not show that the module got the
    // matching filter.
    const auto restored = measureResponse();
    for (double f : checks)
        EXPECT_NEAR (restored (f), withTarget (f), 0.3) << f << " Hz after the restore";
}

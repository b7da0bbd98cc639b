// Saving a measurement of 21 microphone positions (four sweeps and a tail
// per position and monitor, one second each at 48 kHz, and the two spectra:
// 212 recordings, about 40 MB) against a plain write of the same number of
// bytes into the same folder, written once and synced once. Goal: the save
// at most 3x the plain write. Beside it, the way saves went before: every
// recording written to a file of its own in a temporary folder (each synced,
// then renamed into place), the folder then packed into the target. Also the
// spectra of such a measurement, as the save computes them first.
//
// Each figure is the median of 5 rounds with its spread (min..max); both
// kinds alternate within a round. The folder is the system's temporary one
// unless given as the first argument.

#include "common/state/MeasurementRecord.h"
#include "dsp/analysis/TestSweep.h"
#include "toolkit/core/Pak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

using Zo::Products::Qel3::Common::State::MeasurementRecord;
using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double rate = 48000.0;
constexpr int second = 48000;

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

// Each recording is one sweep period through a direct sound and a
// reflection behind an interface delay, with a little noise: four periods
// and the tail make a capture the analyser takes.
RefCountedAudioBuffer::Ptr recording (std::span<const float> sweep, bool tail, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 1e-4f);
    juce::AudioBuffer<float> audio (1, tail ? second / 2 : second);
    audio.clear();
    auto* out = audio.getWritePointer (0);
    if (! tail)
        for (size_t i = 0; i < sweep.size(); ++i)
        {
            if (400 + (int) i < second)
                out[400 + i] += 0.5f * sweep[i];
            if (1100 + (int) i < second)
                out[1100 + i] += 0.2f * sweep[i];
        }
    for (int i = 0; i < audio.getNumSamples(); ++i)
        out[i] += noise (rng);
    return new RefCountedAudioBuffer (std::move (audio), rate);
}

MeasurementRecord makeRecord()
{
    const auto sweep = Zo::Lor::TK::TestSweep::getSweep ((float) rate);
    MeasurementRecord record;
    record.name = "Bench";
    record.sampleRate = rate;
    record.micType = "Condenser";
    unsigned seed = 1;
    for (int n = 0; n < 21; ++n)
    {
        MeasurementRecord::Step step;
        for (int s = 0; s < 4; ++s)
            step.sweeps.push_back ({ recording (sweep, false, seed++), recording (sweep, false, seed++) });
        step.tail = { recording (sweep, true, seed++), recording (sweep, true, seed++) };
        record.steps.push_back (std::move (step));
    }
    return record;
}

double secondsSince (Clock::time_point start);

// The spectra as the save computes them, three times.
Spread measureSpectra (MeasurementRecord& record)
{
    std::vector<double> spectra;
    for (int r = 0; r < 3; ++r)
    {
        const auto start = Clock::now();
        record.computeSpectra();
        spectra.push_back (secondsSince (start));
    }
    return spreadOf (spectra);
}

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

// The save as it was: a file per entry, each synced, then packed.
bool saveThroughFolder (const MeasurementRecord& record, const juce::File& work, const juce::File& target)
{
    using namespace Zo::Products::Qel3::Common::State;
    work.deleteRecursively();
    work.createDirectory();
    {
        juce::ValueTree info (measurementRootTag());
        info.setProperty ("SampleRate", record.sampleRate, nullptr);
        info.setProperty ("SelectedMicType", record.micType, nullptr);
        juce::FileOutputStream out (work.getChildFile (measurementInfoFileName()));
        out << info.toXmlString();
        out.writeByte (0);
        out.flush();
    }
    bool ok = writeFloatsAsWav (record, record.fftLeft, work.getChildFile (spectrumFileName (0)))
              && writeFloatsAsWav (record, record.fftRight, work.getChildFile (spectrumFileName (1)));
    for (size_t n = 0; ok && n < record.steps.size(); ++n)
    {
        const auto folder = work.getChildFile (stepFolderName ((int) n));
        folder.createDirectory();
        const auto& step = record.steps[n];
        for (size_t i = 0; i < step.sweeps.size(); ++i)
            for (int j = 0; j < 2; ++j)
                ok = ok && writeBufferAsWav (*step.sweeps[i][(size_t) j], folder.getChildFile (sweepFileName ((int) i, j)));
        for (int j = 0; j < 2; ++j)
            ok = ok && writeBufferAsWav (*step.tail[(size_t) j], folder.getChildFile (tailFileName (j)));
    }
    ok = ok && Zo::Pim::Pak::createFromFolder (work, target);
    work.deleteRecursively();
    return ok;
}

double plainWrite (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    const auto start = Clock::now();
    {
        juce::FileOutputStream out (file);
        out.write (bytes.getData(), bytes.getSize());
        out.flush(); // one sync, as every save must end with
    }
    return secondsSince (start);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto base = argc > 1 ? juce::File (juce::String (argv[1])) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto folder = base.getNonexistentChildFile ("qel-save-bench", {}, false);
    folder.createDirectory();

    auto record = makeRecord();
    const auto c = measureSpectra (record);
    if (record.fftLeft.empty() || record.fftRight.empty())
    {
        std::fprintf (stderr, "no spectra: %s\n", record.spectrumProblem.toRawUTF8());
        return 1;
    }

    juce::String error;
    const auto first = record.saveToFolder (folder, {}, &error);
    if (first == juce::File())
    {
        std::fprintf (stderr, "save failed: %s\n", error.toRawUTF8());
        return 1;
    }
    juce::MemoryBlock bytes;
    first.loadFileAsData (bytes);

    constexpr int rounds = 5;
    std::vector<double> saves, plains, ratios, olds, oldRatios;
    for (int r = 0; r < rounds; ++r)
    {
        const auto start = Clock::now();
        if (record.saveToFolder (folder, {}, &error) == juce::File())
        {
            std::fprintf (stderr, "save failed: %s\n", error.toRawUTF8());
            return 1;
        }
        saves.push_back (secondsSince (start));
        plains.push_back (plainWrite (folder.getChildFile ("plain.bin"), bytes));
        ratios.push_back (saves.back() / plains.back());
        const auto before = Clock::now();
        if (! saveThroughFolder (record, folder.getChildFile ("work"), folder.getChildFile ("Old.qel3a")))
        {
            std::fprintf (stderr, "the save through a folder failed\n");
            return 1;
        }
        olds.push_back (secondsSince (before));
        oldRatios.push_back (olds.back() / plains.back());
    }
    folder.deleteRecursively();

    const auto s = spreadOf (saves), p = spreadOf (plains), q = spreadOf (ratios), o = spreadOf (olds),
               oq = spreadOf (oldRatios);
    std::printf ("Measurement save, %d recordings, %.1f MB, median of %d (min..max)\n",
                 (int) record.steps.size() * 10 + 2, (double) bytes.getSize() / 1.0e6, rounds);
    std::printf ("  save        %8.1f ms (%.1f..%.1f)\n", s.median * 1e3, s.low * 1e3, s.high * 1e3);
    std::printf ("  plain write %8.1f ms (%.1f..%.1f)\n", p.median * 1e3, p.low * 1e3, p.high * 1e3);
    std::printf ("  ratio       %8.2f x  (%.2f..%.2f)   goal <= 3\n", q.median, q.low, q.high);
    std::printf ("  through a folder of files, as before: %.1f ms (%.1f..%.1f), ratio %.2f x (%.2f..%.2f)\n",
                 o.median * 1e3, o.low * 1e3, o.high * 1e3, oq.median, oq.low, oq.high);
    std::printf ("Spectra of both monitors, 21 positions: %.1f ms (%.1f..%.1f), median of 3\n", c.median * 1e3,
                 c.low * 1e3, c.high * 1e3);
    return 0;
}

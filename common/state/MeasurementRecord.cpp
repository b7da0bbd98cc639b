/*
 * Turns the recordings of a measurement into one room spectrum per monitor, stores both in a
 * single pack file and reads such files back. gatherFromAnalysisNode collects the recordings from
 * the state tree, computeSpectra feeds them to one analyser per side, and saveToFolder encodes
 * everything in memory before the pack is written. If no spectrum results, computeSpectra leaves
 * the reason in the record and saving reports it. loadMeasurementFile goes the other way: it
 * restores the spectra and, on request, the sweeps, but not the tails. Writer and reader agree
 * only through the entry names and info keys defined here.
 */
#include "common/state/MeasurementRecord.h"

#include "common/state/AnalysisIds.h"
#include "common/state/MicResponse.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "dsp/analysis/MeasurementAnalyser.h"
#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/Pak.h"
#include "toolkit/core/WavFormat.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>

namespace Zo::Products::Qel3::Common::State
{

namespace
{

    namespace AIds = AnalysisIds;

    // These are the property names inside the info entry. A file without the sample rate under
    // this name reads as rate 0 and is refused, so a change here locks out existing files.
    const juce::Identifier sampleRateKey { "SampleRate" };
    const juce::Identifier micTypeKey { "SelectedMicType" };
    const juce::Identifier speakerKey { "CorrectionSpeaker" };

    // Bounds on what a file may make the reader allocate. Recordings are a few
    // seconds of one channel; anything far larger is damage, not a measurement.
    constexpr juce::int64 maxInfoBytes = 64 * 1024;
    constexpr int maxRecordingChannels = 2;
    constexpr juce::int64 maxRecordingSamples = 48000 * 60;
    constexpr juce::int64 maxWavHeaderBytes = 64 * 1024;
    // The largest recording at four bytes a sample plus room for headers: 2880000 x 2 x 4 + 65536
    // = 23105536 bytes. That also fits an int, which readEntry's casts rely on.
    constexpr juce::int64 maxEntryBytes = maxRecordingSamples * maxRecordingChannels * 4 + maxWavHeaderBytes;
    constexpr int maxSteps = 256;
    constexpr int maxSweepsPerStep = 256;

    constexpr int wavBufferBytes = 32768;

    // An exact comparison works because a double holds both rates exactly; zero and NaN are
    // refused as well.
    bool isMeasurementRate (double rate)
    {
        return rate == 44100.0 || rate == 48000.0;
    }

    // JUCE's WAV reader pads a data chunk that ends early with silence; a cut
    // entry must not read as a quiet recording.
    bool hasCompleteDataChunk (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream stream (data, false);
        Zo::Pim::Wav::Layout layout;
        // The chunk may end exactly at the end of the entry: 131072 data bytes at offset 58 need
        // at least 131130 bytes.
        return Zo::Pim::Wav::readLayout (stream, layout) && layout.dataOffset + layout.dataSize <= (juce::int64) data.getSize();
    }

    // The length is checked before the block is allocated, so a false length cannot claim more
    // memory than the limit. An unknown length, reported as negative, is refused, and so is a
    // short read; an empty entry succeeds with an empty block.
    bool readEntry (juce::InputStream& stream, juce::int64 limit, juce::MemoryBlock& out)
    {
        const auto total = stream.getTotalLength();
        if (total < 0 || total > limit)
            return false;
        out.setSize ((size_t) total);
        return total == 0 || stream.read (out.getData(), (int) total) == (int) total;
    }

    // Failure is a buffer object rather than null, so callers can look at its channels and samples
    // without a null check.
    RefCountedAudioBuffer::Ptr emptyBuffer()
    {
        return new RefCountedAudioBuffer();
    }

    // For an unknown text the returned Flat is only a filler: the caller must look at `known` and,
    // in computeSpectra, then sets no type at all.
    Lor::TK::MicType micTypeFromText (const juce::String& text, bool& known)
    {
        known = true;
        if (text == "Condenser")
            return Lor::TK::MicType::Condenser;
        if (text == "CondenserOrange")
            return Lor::TK::MicType::CondenserOrange;
        if (text == "MEMS")
            return Lor::TK::MicType::MEMS;
        if (text == "Generic")
            return Lor::TK::MicType::Generic;
        known = false;
        return Lor::TK::MicType::Flat;
    }

    // Refusing both kinds of separator and the dot names keeps the file inside its folder. The
    // length counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and
    // are refused.
    bool isPlainFileName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
               && ! name.containsAnyOf (juce::String::charToString (0)) && name.getNumBytesAsUTF8() <= 200;
    }

    // An empty File is the sign of failure for the save functions; this lets them set the reason
    // and return in one statement.
    juce::File fail (juce::String* errorMessage, const juce::String& message)
    {
        if (errorMessage != nullptr)
            *errorMessage = message;
        return {};
    }

    // One spectrum entry: exactly one channel of 32768 finite samples at a
    // measurement rate. Empty on anything else.
    std::vector<float> readSpectrum (const Zo::Pim::Pak& pak, int channel, double& rate)
    {
        auto stream = pak.createInputStream (spectrumFileName (channel));
        if (stream == nullptr)
            return {};
        const auto buffer = readAudioBufferFromStream (std::move (stream));
        if (buffer->buffer.getNumChannels() != 1 || buffer->buffer.getNumSamples() != MeasurementRecord::spectrumSize
            || ! isMeasurementRate (buffer->sampleRate))
            return {};
        // Handed out so that the loader can compare it with the rate in the info entry; a spectrum
        // at 44100 in a measurement marked 48000 is refused there.
        rate = buffer->sampleRate;
        const auto* samples = buffer->buffer.getReadPointer (0);
        std::vector<float> values (samples, samples + MeasurementRecord::spectrumSize);
        return Lor::TK::isUsableSpectrum (values.data(), (int32_t) values.size()) ? values : std::vector<float>();
    }

} // namespace

//==============================================================================
const juce::Identifier& measurementRootTag()
{
    // Created at the first call, so it is ready even when another static object needs it during
    // start-up.
    static const juce::Identifier tag { "SerializedMeasure" };
    return tag;
}

// These names are part of the file format: saving writes entries under them and loading finds
// entries by trying them, so a change makes existing files unreadable.
juce::String measurementInfoFileName() { return "info.xml"; }
juce::String spectrumFileName (int channel) { return "ch" + juce::String (channel) + ".wav"; }
juce::String stepFolderName (int step) { return "step" + juce::String (step); }
juce::String sweepFileName (int sweep, int channel) { return "sweep" + juce::String (sweep) + "ch" + juce::String (channel) + ".wav"; }
juce::String tailFileName (int channel) { return "tailch" + juce::String (channel) + ".wav"; }
// Counting starts at zero and channel 0 is the left side: step 0, sweep 2, channel 1 gives
// "step0/sweep2ch1.wav".
juce::String sweepFilePath (int step, int sweep, int channel) { return stepFolderName (step) + "/" + sweepFileName (sweep, channel); }

//==============================================================================
namespace
{

    // Entries of a pack may share one body: what a file makes us read is bounded
    // by its own size, the budget, which each entry read spends (and overdraws,
    // leaving it negative, when it does not fit).
    RefCountedAudioBuffer::Ptr readAudioBuffer (std::unique_ptr<juce::InputStream> stream, juce::int64& budget)
    {
        if (stream == nullptr)
            return emptyBuffer();

        const auto length = stream->getTotalLength();
        // A 10 MB file whose entries all share one 1 MB body gets ten reads; the eleventh finds a
        // budget of 0 and leaves -1, at which the loader gives up. A negative length passes here
        // and is refused by readEntry.
        if (length > budget)
        {
            budget = -1;
            return emptyBuffer();
        }
        juce::MemoryBlock data;
        if (! readEntry (*stream, maxEntryBytes, data) || ! hasCompleteDataChunk (data))
            return emptyBuffer();
        budget -= (juce::int64) data.getSize();

        juce::WavAudioFormat wav;
        // The stream reads `data` in place without a copy, so the block is declared before the
        // reader and outlives it. The reader owns the stream, and the `true` has the stream
        // deleted if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
        // The header's figures are checked before the sample buffer is allocated from them. The
        // negated comparison refuses a NaN rate too.
        if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels < 1
            || reader->numChannels > (unsigned) maxRecordingChannels || reader->lengthInSamples < 0
            || reader->lengthInSamples > maxRecordingSamples)
            return emptyBuffer();

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true))
            return emptyBuffer();
        return new RefCountedAudioBuffer (std::move (audio), reader->sampleRate);
    }

} // namespace

RefCountedAudioBuffer::Ptr readAudioBufferFromStream (std::unique_ptr<juce::InputStream> stream)
{
    // With no file size to go by, only the limit per entry applies.
    auto unlimited = std::numeric_limits<juce::int64>::max();
    return readAudioBuffer (std::move (stream), unlimited);
}

namespace
{

    // 32-bit float samples through the WAV core. The samples go to a file
    // beside the target (missing parent folders are created first), which
    // replaces the target only once it is complete: a failed write (a full
    // disk, a size limit) leaves an older file as it was, and never a cut one.
    // The bytes of a 32-bit float file; false for a rate no WAV header holds
    // or samples that do not fit one.
    bool encodeWav (juce::MemoryBlock& data, double rate, const float* const* channels, int numChannels, int numSamples)
    {
        // Written as a negation so that NaN fails as well. The range check has to precede
        // roundToInt, whose result must fit an int.
        if (! (rate >= 1.0 && rate <= (double) std::numeric_limits<int>::max()))
            return false;
        juce::MemoryOutputStream out (data, false);
        out.preallocate ((size_t) Zo::Pim::Wav::canonicalHeaderSize + (size_t) numChannels * (size_t) juce::jmax (numSamples, 0) * 4);
        return Zo::Pim::Wav::writeFloatFile (out, juce::roundToInt (rate), channels, numChannels, numSamples);
    }

    // As encodeWav, but a single channel's samples, which on a little-endian
    // machine are the file's data bytes as they are, stay where they are:
    // `data` gets the header and `samples` points at the samples to follow
    // it. Saving a measurement then copies its 40 MB of recordings once, into
    // the file, instead of first into memory.
    bool encodeWavInPlace (juce::MemoryBlock& data, const void*& samples, size_t& sampleBytes, double rate,
                           const float* const* channels, int numChannels, int numSamples)
    {
        // Cleared first, because the fallback to encodeWav puts the whole file into `data`, and a
        // null `samples` tells the caller that nothing follows it.
        samples = nullptr;
        sampleBytes = 0;
        if (numChannels != 1 || juce::ByteOrder::isBigEndian())
            return encodeWav (data, rate, channels, numChannels, numSamples);
        if (! (rate >= 1.0 && rate <= (double) std::numeric_limits<int>::max()) || numSamples < 0 || channels[0] == nullptr)
            return false;
        // Widened before multiplying, since four times a large int would overflow. The size fields
        // of a WAV header have 32 bits, so 1073741814 samples still pass and one more is refused.
        const auto bytes = (uint64_t) numSamples * 4;
        if (bytes + 36 > 0xFFFFFFFFull)
            return false;
        Zo::Pim::Wav::Format format;
        format.formatTag = Zo::Pim::Wav::formatFloat;
        format.numChannels = 1;
        format.sampleRate = juce::roundToInt (rate);
        format.bitsPerSample = 32;
        juce::MemoryOutputStream out (data, false);
        Zo::Pim::Wav::writeHeader (out, format, (uint32_t) bytes);
        // The stream may have reserved more than it wrote; flushing trims `data` to the header
        // alone, so that the samples can follow directly.
        out.flush();
        samples = channels[0];
        sampleBytes = (size_t) bytes;
        return true;
    }

    bool writeWav (const juce::File& file, double rate, const float* const* channels, int numChannels, int numSamples)
    {
        if (! (rate >= 1.0 && rate <= (double) std::numeric_limits<int>::max()))
            return false;
        const auto wholeRate = juce::roundToInt (rate);
        // A folder standing at the target's place cannot be replaced by a file, so it is refused
        // before anything is written.
        if (file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
            return false;

        // The temporary file lies beside the target, so the final replacement stays within one
        // folder. Its destructor deletes the partial file on each early or failed return.
        const juce::TemporaryFile temporary (file);
        bool ok = false;
        juce::int64 length = 0;
        {
            // The inner block closes the stream before the size on disk is compared and the file
            // is moved over the target.
            juce::FileOutputStream out (temporary.getFile(), wavBufferBytes);
            if (! out.openedOk())
                return false;
            ok = Zo::Pim::Wav::writeFloatFile (out, wholeRate, channels, numChannels, numSamples);
            out.flush();
            ok = ok && out.getStatus().wasOk();
            length = out.getPosition();
        }
        // A flush that the system cut short is not reported as an error: the
        // file on disk must hold every byte written.
        return ok && length > 0 && temporary.getFile().getSize() == length && temporary.overwriteTargetFileWithTemporary();
    }

} // namespace

bool writeFloatsAsWav (const MeasurementRecord& record, const std::vector<float>& values, const juce::File& file)
{
    const float* channels[] = { values.data() };
    return writeWav (file, record.sampleRate, channels, 1, (int) values.size());
}

bool writeBufferAsWav (const RefCountedAudioBuffer& buffer, const juce::File& file)
{
    const auto numChannels = buffer.buffer.getNumChannels();
    // Written at the buffer's own rate, not a record's; the negated comparison also refuses NaN.
    if (numChannels < 1 || ! (buffer.sampleRate > 0.0))
        return false;
    return writeWav (file, buffer.sampleRate, buffer.buffer.getArrayOfReadPointers(), numChannels,
                     buffer.buffer.getNumSamples());
}

// An absent property, a value of another kind and a recording without rate, channels or samples
// all come back as null, so callers have a single case to test.
RefCountedAudioBuffer::Ptr readNodeBuffer (const Node& node, const juce::Identifier& key)
{
    auto buffer = RefCountedAudioBuffer::fromVar (node.getProperty (key));
    if (buffer == nullptr || ! (buffer->sampleRate > 0.0) || buffer->buffer.getNumChannels() < 1
        || buffer->buffer.getNumSamples() < 1)
        return nullptr;
    return buffer;
}

//==============================================================================
namespace
{
    juce::String describeRefusal (Lor::TK::CaptureStatus refusal, bool nothingRecorded)
    {
        using Status = Lor::TK::CaptureStatus;
        // Asked first because without any capture the status is still Ok and would be described as
        // silence. The texts have no capital or full stop, as saveToFolder sets them into the
        // middle of a sentence.
        if (nothingRecorded)
            return "no microphone position was recorded";
        switch (refusal)
        {
            case Status::TooWeak:
                return "no microphone position was recorded loudly enough";
            case Status::TooShort:
                return "the recordings are too short to hold their four sweeps";
            case Status::StartTooEarly:
                return "a sweep started before its recording";
            case Status::Inconsistent:
                return "the repetitions of a sweep did not agree";
            case Status::NotReady:
                return "the recordings are not at 44100 or 48000 Hz";
            // Ok arrives here when no capture was refused and yet no spectrum came out.
            case Status::Ok:
            case Status::Full:
            default:
                return "the recordings are silent";
        }
    }
} // namespace

std::unique_ptr<MeasurementRecord> MeasurementRecord::fromAnalysisNode (const Node& root)
{
    auto record = gatherFromAnalysisNode (root);
    // The record is returned even when no spectrum could be computed; saveToFolder then refuses it
    // with the stored reason.
    if (record != nullptr)
        record->computeSpectra();
    return record;
}

// Reads all that is needed from the tree, so that computeSpectra can work on the record alone. The
// recordings are shared by reference count, not copied. A tree without positions still gives a
// record, just one without steps.
std::unique_ptr<MeasurementRecord> MeasurementRecord::gatherFromAnalysisNode (const Node& root)
{
    if (root.getType() != AIds::Qel3AnalysisNode)
        return nullptr;

    auto record = std::make_unique<MeasurementRecord>();
    record->name = root.getProperty (AIds::CorrectionName).toString();
    record->sampleRate = (double) root.getProperty (AIds::SampleRate);
    record->micType = root.getProperty (AIds::SelectedMicType).toString();
    record->speakerId = juce::Uuid (root.getProperty (AIds::CorrectionSpeaker).toString());
    record->irCalcMode = (int) root.getProperty (AIds::IRCalcMode);
    // A stored calibration whose points are out of order or range (an older
    // version kept any) would turn into infinite gains: it is passed over, as
    // if none were loaded.
    juce::String why;
    if (const auto response = MicResponse::fromVar (root.getProperty (AIds::CustomMicResponse));
        response != nullptr && response->isWithinRange (why))
    {
        // Frequencies and levels belong together by index, so a surplus on either side is dropped:
        // 30 frequencies with 28 levels leave 28 pairs. computeSpectra relies on the equal lengths
        // when it passes one count for both.
        const auto count = std::min (response->frequencies.size(), response->levels.size());
        record->customMicFrequencies.assign (response->frequencies.begin(), response->frequencies.begin() + (std::ptrdiff_t) count);
        record->customMicLevels.assign (response->levels.begin(), response->levels.begin() + (std::ptrdiff_t) count);
    }

    // One rate governs the whole record. If the tree has none, it reads as 0 and no recording can
    // match it.
    auto usable = [rate = record->sampleRate] (const RefCountedAudioBuffer::Ptr& b) {
        return b != nullptr && b->sampleRate == rate;
    };

    for (const auto& layer : root.getChildren())
    {
        for (const auto& position : layer.getChildren())
        {
            // The order of the nodes becomes the numbering of steps and sweeps when the record is
            // saved.
            Step step;
            for (const auto& sweep : position.getChildren())
            {
                auto l = readNodeBuffer (sweep, AIds::DataL), r = readNodeBuffer (sweep, AIds::DataR);
                // One unusable recording rejects the whole measurement, so that an average over
                // fewer recordings cannot pass for the complete one.
                if (! usable (l) || ! usable (r))
                    return nullptr;
                step.sweeps.push_back ({ l, r });
            }
            auto tailL = readNodeBuffer (position, AIds::RecordedTailL), tailR = readNodeBuffer (position, AIds::RecordedTailR);
            if (! usable (tailL) || ! usable (tailR))
                return nullptr;
            step.tail = { tailL, tailR };
            record->steps.push_back (std::move (step));
        }
    }
    return record;
}

// Works from the record's own recordings and settings and replaces both spectra and the problem
// text. Both analysers get identical settings before the first capture is added, so that all
// captures of both sides are treated alike.
void MeasurementRecord::computeSpectra()
{
    auto left = std::make_unique<Lor::TK::MeasurementAnalyser>();
    auto right = std::make_unique<Lor::TK::MeasurementAnalyser>();
    for (auto* analyser : { left.get(), right.get() })
    {
        analyser->prepare();
        analyser->setSampleRate ((float) sampleRate);
    }

    bool known = false;
    const auto type = micTypeFromText (micType, known);
    // An unrecognised type text leaves the analysers with the type they have after prepare.
    if (known)
    {
        for (auto* analyser : { left.get(), right.get() })
            analyser->setMicType (type);
        // A loaded calibration counts only for the generic microphone; with any other type it is
        // ignored, even when present.
        if (type == Lor::TK::MicType::Generic && ! customMicFrequencies.empty())
            for (auto* analyser : { left.get(), right.get() })
                analyser->setCustomMicResponse (customMicFrequencies.data(), customMicLevels.data(),
                                                (int32_t) customMicFrequencies.size());
    }
    for (auto* analyser : { left.get(), right.get() })
        analyser->setIRCalcMode ((int32_t) irCalcMode);

    // Each position's capture is put together in one buffer used over and
    // over and handed to its analyser at once, which keeps what it needs:
    // holding all 42 captures first took 40 MB of fresh memory.
    // The first refusal of a channel tells why it ends without a spectrum.
    std::vector<float> samples;
    // Index 0 is the left side and 1 the right, the same order as in each sweep and tail pair.
    Lor::TK::MeasurementAnalyser* analysers[] = { left.get(), right.get() };
    Lor::TK::CaptureStatus refusals[] = { Lor::TK::CaptureStatus::Ok, Lor::TK::CaptureStatus::Ok };
    bool anyCapture = false;
    for (const auto& step : steps)
    {
        if (step.tail.size() < 2)
            continue; // read back from a file: no capture to analyse
        anyCapture = true;
        for (size_t side = 0; side < 2; ++side)
        {
            // Clearing keeps the vector's memory, so later captures of similar length need no new
            // allocation.
            samples.clear();
            auto append = [&samples] (const RefCountedAudioBuffer& b) {
                const auto* p = b.buffer.getReadPointer (0);
                samples.insert (samples.end(), p, p + b.buffer.getNumSamples());
            };
            // The sweeps in order and then the tail form one continuous signal: three sweeps of
            // 100000 samples and a tail of 50000 give one capture of 350000. Only the first
            // channel of each recording is used.
            for (const auto& sweep : step.sweeps)
                append (*sweep[side]);
            append (*step.tail[side]);
            if (samples.empty())
                continue;
            // A refused capture does not stop the others, and the side may still get its spectrum
            // from them. Later refusals do not replace the first.
            if (const auto status = analysers[side]->addCapture (samples.data(), (int32_t) samples.size());
                status != Lor::TK::CaptureStatus::Ok && refusals[side] == Lor::TK::CaptureStatus::Ok)
                refusals[side] = status;
        }
    }
    const auto refusalLeft = refusals[0], refusalRight = refusals[1];

    fftLeft = left->computeAverageResponse();
    fftRight = right->computeAverageResponse();
    // Reset so that a repeated run does not keep an old reason. When both sides fail, only the
    // left one is reported.
    spectrumProblem = {};
    if (fftLeft.empty())
        spectrumProblem = describeRefusal (refusalLeft, ! anyCapture) + " (left monitor)";
    else if (fftRight.empty())
        spectrumProblem = describeRefusal (refusalRight, ! anyCapture) + " (right monitor)";
    left->release();
    right->release();
}

//==============================================================================
juce::File MeasurementRecord::saveToFile (juce::String* errorMessage, const ProgressFunction& onProgress) const
{
    return saveToFolder (Common::getAnalysisResultsFolder(), Common::getLegacyAnalysisResultsFolder(), errorMessage,
                         onProgress);
}

// Checks and encoding all come before the first change on disk, so a refusal there leaves the
// folder as it was. Each failure returns an empty File and puts its reason into errorMessage when
// one is given.
juce::File MeasurementRecord::saveToFolder (const juce::File& folder, const juce::File& legacyFolder,
                                            juce::String* errorMessage, const ProgressFunction& onProgress) const
{
    if (! isPlainFileName (name))
        return fail (errorMessage, "The correction name \"" + name + "\" cannot be used as a file name.");
    if (! isMeasurementRate (sampleRate))
        return fail (errorMessage, "The measurement was taken at " + juce::String (sampleRate)
                                       + " Hz; only 44100 and 48000 Hz can be saved.");
    // The size tests must stand before isUsableSpectrum, which is told to read spectrumSize values
    // and would run past a shorter vector.
    if (fftLeft.size() != (size_t) spectrumSize || fftRight.size() != (size_t) spectrumSize || ! Lor::TK::isUsableSpectrum (fftLeft.data(), spectrumSize)
        || ! Lor::TK::isUsableSpectrum (fftRight.data(), spectrumSize))
        return fail (errorMessage, "The measurement has no usable room spectrum: "
                                       + (spectrumProblem.isNotEmpty() ? spectrumProblem
                                                                       : juce::String ("its spectra are missing or damaged"))
                                       + ". Nothing was saved.");

    // Every entry is put together in memory and the pack written from there
    // in one file, synced once before it replaces an earlier one: no
    // temporary folder, no file per recording.
    std::vector<Zo::Pim::Pak::MemoryEntry> entries;
    {
        // Neither the name nor the number of recordings is stored: loading takes the name from the
        // file name and finds the recordings by trying their entry names.
        juce::ValueTree info (measurementRootTag());
        info.setProperty (sampleRateKey, sampleRate, nullptr);
        info.setProperty (micTypeKey, micType, nullptr);
        info.setProperty (speakerKey, formatSpeakerId (speakerId), nullptr);

        juce::MemoryOutputStream out;
        out << info.toXmlString();
        // Streaming a string writes its text without the terminator, so the zero byte is added by
        // hand.
        out.writeByte (0);
        entries.push_back ({ measurementInfoFileName().toStdString(), out.getMemoryBlock() });
    }

    // For a single channel the entry only points at the samples inside this record, so the
    // recordings and spectra must stay alive and unchanged until the pack has been written.
    const auto addWav = [&entries] (const juce::String& entryName, double rate, const float* const* channels,
                                    int numChannels, int numSamples) {
        juce::MemoryBlock data;
        const void* samples = nullptr;
        size_t sampleBytes = 0;
        if (! encodeWavInPlace (data, samples, sampleBytes, rate, channels, numChannels, numSamples))
            return false;
        entries.push_back ({ entryName.toStdString(), std::move (data), samples, sampleBytes });
        return true;
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* values[] = { (channel == 0 ? fftLeft : fftRight).data() };
        if (! addWav (spectrumFileName (channel), sampleRate, values, 1, spectrumSize))
            return fail (errorMessage, "Could not encode the room spectra; nothing was saved.");
    }

    // Steps and sweeps are numbered without gaps because loading stops at the first absent entry.
    // A recording that cannot be written is therefore an error and not skipped, as those after it
    // would be lost to the reader. The messages count from one.
    for (size_t n = 0; n < steps.size(); ++n)
    {
        const auto& step = steps[n];
        const auto folderName = stepFolderName ((int) n) + "/";
        const auto addBuffer = [&addWav] (const juce::String& entryName, const RefCountedAudioBuffer* buffer) {
            return buffer != nullptr && buffer->buffer.getNumChannels() >= 1
                   && addWav (entryName, buffer->sampleRate, buffer->buffer.getArrayOfReadPointers(),
                              buffer->buffer.getNumChannels(), buffer->buffer.getNumSamples());
        };
        for (size_t i = 0; i < step.sweeps.size(); ++i)
            for (int j = 0; j < 2; ++j)
            {
                // A sweep with fewer than two sides is treated like one whose buffer is null,
                // instead of indexing past its end.
                const auto* buffer = j < (int) step.sweeps[i].size() ? step.sweeps[i][(size_t) j].get() : nullptr;
                if (! addBuffer (folderName + sweepFileName ((int) i, j), buffer))
                    return fail (errorMessage, "Recording " + juce::String (i + 1) + " of microphone position "
                                                   + juce::String (n + 1) + " is missing or empty; nothing was saved.");
            }
        // A record read back from a file has no tails; there is nothing to write then.
        for (int j = 0; j < (int) std::min<size_t> (2, step.tail.size()); ++j)
            if (step.tail[(size_t) j] != nullptr && ! addBuffer (folderName + tailFileName (j), step.tail[(size_t) j].get()))
                return fail (errorMessage, "The last recording of microphone position " + juce::String (n + 1)
                                               + " is empty; nothing was saved.");
    }

    // The folder function may turn down a name that passed the check above, which it shows with an
    // empty File.
    const auto target = Common::measurementFileIn (folder, name);
    if (target == juce::File())
        return fail (errorMessage, "The correction name \"" + name + "\" cannot be used as a file name.");
    if (! folder.isDirectory())
        if (const auto created = folder.createDirectory(); created.failed())
            return fail (errorMessage, "Could not create the folder " + folder.getFullPathName() + ": "
                                           + created.getErrorMessage() + ". Nothing was saved.");
    // Noted before the write, so that the message after a failure can tell whether there was an
    // older file to keep.
    const bool earlier = target.existsAsFile();
    juce::String why;
    if (! Zo::Pim::Pak::createFromEntries (std::move (entries), target, &why, onProgress))
        return fail (errorMessage, "Could not save the measurement \"" + name + "\": " + why + "."
                                       + (earlier ? " The earlier file of that name is unchanged." : juce::String()));

    // Only now that the new file exists: an older version's copy of the same
    // measurement would otherwise be listed beside it.
    if (legacyFolder != juce::File())
        if (const auto legacy = Common::measurementFileIn (legacyFolder, name); legacy.existsAsFile() && legacy != target)
            legacy.deleteFile();

    return target;
}

// A negative channel stores both spectra as one two-channel buffer, 0 stores the left one and any
// other value the right one. The node gets a fresh copy, so later changes to the record do not
// reach it.
void MeasurementRecord::storeSpectrum (Node& node, const juce::Identifier& key, int channel) const
{
    juce::AudioBuffer<float> audio;
    if (channel < 0)
    {
        audio.setSize (2, (int) fftLeft.size());
        audio.copyFrom (0, 0, fftLeft.data(), (int) fftLeft.size());
        // The left spectrum sets the length, so a longer right one is cut to it.
        audio.copyFrom (1, 0, fftRight.data(), (int) std::min (fftLeft.size(), fftRight.size()));
    }
    else
    {
        const auto& values = channel == 0 ? fftLeft : fftRight;
        // An empty spectrum is stored as a buffer without samples, which readNodeBuffer reports as
        // null.
        audio.setSize (1, (int) values.size());
        audio.copyFrom (0, 0, values.data(), (int) values.size());
    }
    node.setProperty (key, juce::var (new RefCountedAudioBuffer (std::move (audio), sampleRate)));
}

//==============================================================================
int removeSaveLeftovers (const juce::File& resultsFolder, juce::RelativeTime minimumAge)
{
    const auto now = juce::Time::getCurrentTime();
    // The temporary folder is shared with other users and programs, so a match by name is not
    // enough. lstat examines a link itself rather than its target, the owner must be the current
    // user, and the age protects a save that is still running: with a minimum of one hour, a file
    // changed 59 minutes ago stays. If the file cannot be examined, it is kept.
    const auto isStaleAndOurs = [&] (const juce::File& f) {
        struct stat info
        {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid == ::getuid()
               && now - f.getLastModificationTime() >= minimumAge;
    };

    int removed = 0;
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Searched without descending into subfolders, and an item counts only once its deletion has
    // succeeded.
    for (const auto& folder : temporary.findChildFiles (juce::File::findDirectories, false, "qel3a-save-*"))
        if (! folder.isSymbolicLink() && isStaleAndOurs (folder) && folder.deleteRecursively())
            ++removed;
    for (const auto& capture : temporary.findChildFiles (juce::File::findFiles, false, "QelCapture*.raw"))
        if (! capture.isSymbolicLink() && isStaleAndOurs (capture) && capture.deleteFile())
            ++removed;
    // The names begin with a dot, which hides them on Unix systems; findFiles alone still lists
    // hidden files.
    if (resultsFolder.isDirectory())
        for (const auto& partial : resultsFolder.findChildFiles (juce::File::findFiles, false, ".*_temp*.part"))
            if (isStaleAndOurs (partial) && partial.deleteFile())
                ++removed;
    return removed;
}

// Returns a complete record or null, whatever the reason. The index and the small info entry are
// checked before any recording is read, so an unsuitable file is turned away early.
std::unique_ptr<MeasurementRecord> loadMeasurementFile (const juce::File& file, bool loadSweeps,
                                                        const std::function<bool()>& shouldCancel)
{
    const Zo::Pim::Pak pak (file);
    if (! pak.isOpen() || ! pak.hasValidIndex())
        return nullptr;

    juce::ValueTree info;
    {
        auto stream = pak.createInputStream (measurementInfoFileName());
        juce::MemoryBlock data;
        // The info entry has its own, much smaller limit of 65536 bytes.
        if (stream == nullptr || ! readEntry (*stream, maxInfoBytes, data))
            return nullptr;
        // The text ends at the zero byte the writer appends; it is checked to
        // be UTF-8 before any string walks over it.
        if (auto xml = Zo::Pim::parseBoundedXml (data.getData(), data.getSize()))
            info = juce::ValueTree::fromXml (*xml);
    }
    if (! info.isValid() || info.getType() != measurementRootTag())
        return nullptr;

    auto record = std::make_unique<MeasurementRecord>();
    // The file name is the measurement's name, so renaming the file renames the measurement.
    record->name = file.getFileNameWithoutExtension();
    // An absent rate becomes 0 and is refused just below.
    record->sampleRate = info.hasProperty (sampleRateKey) ? (double) info[sampleRateKey] : 0.0;
    record->micType = info[micTypeKey].toString();
    record->speakerId = info.hasProperty (speakerKey) ? juce::Uuid (info[speakerKey].toString()) : juce::Uuid::null();
    if (! isMeasurementRate (record->sampleRate))
        return nullptr;

    if (loadSweeps)
    {
        // Entries that lie apart cannot together exceed the file they are in, so only a pack that
        // reuses bodies can run out of budget.
        auto budget = file.getSize();
        int n = 0, i = 0;
        // `n` counts positions and `i` the sweeps within one. With two sweeps in step 0 and one in
        // step 1, the tries run (0,0), (0,1), (0,2) absent, (1,0), (1,1) absent, (2,0) absent; an
        // absent first sweep ends the search.
        while (n < maxSteps)
        {
            auto leftStream = pak.createInputStream (sweepFilePath (n, i, 0));
            auto rightStream = pak.createInputStream (sweepFilePath (n, i, 1));
            // Asked once per pair, before the samples are read; a cancelled load gives null just
            // as a damaged file does.
            if (shouldCancel && shouldCancel())
                return nullptr;
            if (leftStream == nullptr || rightStream == nullptr)
            {
                if (i == 0)
                    break;
                ++n;
                i = 0;
                continue;
            }
            // The step is added only once its first pair exists, so the search leaves no empty
            // step at the end.
            if (i == 0)
                record->steps.emplace_back();
            auto left = readAudioBuffer (std::move (leftStream), budget);
            auto right = readAudioBuffer (std::move (rightStream), budget);
            // Only overdrawing makes the budget negative. A single damaged recording instead stays
            // in the list as an empty buffer, which keeps the numbering of those after it.
            if (budget < 0)
                return nullptr;
            record->steps.back().sweeps.push_back ({ left, right });
            // A full step moves on to the next, so the loop ends after at most 256 x 256 = 65536
            // pairs.
            if (++i >= maxSweepsPerStep)
            {
                ++n;
                i = 0;
            }
        }
    }

    // The spectra are read even when no sweeps were asked for, since a record without both is of
    // no use to the caller. The rates start at 0 and stay there if a spectrum is rejected early.
    double leftRate = 0.0, rightRate = 0.0;
    record->fftLeft = readSpectrum (pak, 0, leftRate);
    record->fftRight = readSpectrum (pak, 1, rightRate);
    if (record->fftLeft.empty() || record->fftRight.empty() || leftRate != record->sampleRate
        || rightRate != record->sampleRate)
        return nullptr;
    return record;
}

} // namespace Zo::Products::Qel3::Common::State

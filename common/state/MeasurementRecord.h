#pragma once

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Common::State
{

/** One room measurement: its name, rate, microphone and monitor model, the
    averaged left and right room spectra and, optionally, the raw sweep
    recordings of every microphone position.

    The measurement file ("<name>.qel3a") is a resource pack holding
    "info.xml" (a "SerializedMeasure" tree with "SampleRate",
    "SelectedMicType" and "CorrectionSpeaker", then one zero byte), the
    spectra as "ch0.wav" and "ch1.wav" (one channel of 32768 32-bit floats
    each) and the recordings as "stepN/sweepIchJ.wav" and "stepN/tailchJ.wav".

    A record holds no node: only gathering it reads one (on the node's
    thread); computing and saving run on any one thread at a time and are
    complete when the call returns. */
struct MeasurementRecord
{
    struct Step
    {
        /** Per sweep, in recording order: left (0) then right (1). */
        std::vector<std::vector<RefCountedAudioBuffer::Ptr>> sweeps;
        /** The recording after the last sweep: left then right; empty in a
            record read from a file. */
        std::vector<RefCountedAudioBuffer::Ptr> tail;
    };

    juce::String name;
    double sampleRate = 0.0;
    juce::String micType;
    juce::Uuid speakerId; // a fresh random id in a new record
    std::vector<float> fftLeft, fftRight;
    std::vector<Step> steps;
    /** Why the spectra are empty, when fromAnalysisNode could use no capture
        of a channel (too weak, too short...); the save error names it. */
    juce::String spectrumProblem;
    /** The microphone correction the spectra are computed with. */
    int irCalcMode = 0;
    std::vector<float> customMicFrequencies, customMicLevels;

    /** A record of the measurement program's root node ("Qel3AnalysisNode"):
        every position's recordings, and the spectra the measurement analysers
        compute from them with the node's microphone. Null for another node
        type or a missing, empty or mismatched recording anywhere. */
    static std::unique_ptr<MeasurementRecord> fromAnalysisNode (const Node& root);

    /** The same record without its spectra: what has to be read on the node's
        thread (references to the recordings, the names and the microphone).
        computeSpectra then runs on any thread, one at a time. */
    static std::unique_ptr<MeasurementRecord> gatherFromAnalysisNode (const Node& root);
    /** The spectra of the recordings (or the reason they are empty in
        spectrumProblem), with the microphone the node named. */
    void computeSpectra();

    /** Told the share of a save done so far, 0 to 1, on the saving thread. */
    using ProgressFunction = std::function<void (double)>;

    /** Writes "<name>.qel3a" into the results folder, replacing an earlier
        file only once the new one is complete, then removes the legacy copy.
        Returns the file, or an empty File with the reason in errorMessage
        (when given): nothing is then changed on disk. */
    juce::File saveToFile (juce::String* errorMessage = nullptr, const ProgressFunction& onProgress = {}) const;

    /** The same, into another folder (the results folder for saveToFile);
        the legacy copy is looked for in legacyFolder when it is given. */
    juce::File saveToFolder (const juce::File& folder, const juce::File& legacyFolder,
                             juce::String* errorMessage = nullptr, const ProgressFunction& onProgress = {}) const;

    /** Stores the spectra as a new buffer at the record's rate: channel -1
        both (two channels), 0 the left, 1 the right. */
    void storeSpectrum (Node& node, const juce::Identifier& key, int channel) const;

    static constexpr int spectrumSize = 32768;
};

/** Reads a measurement file; recordings only when loadSweeps is set, with
    shouldCancel asked before each sweep. Null for anything that is not a
    valid measurement file: a foreign or damaged pack, a missing or foreign
    "info.xml", a rate other than 44100 or 48000 Hz, or a spectrum entry that
    is not exactly one channel of 32768 finite samples. */
std::unique_ptr<MeasurementRecord> loadMeasurementFile (const juce::File& file, bool loadSweeps,
                                                        const std::function<bool()>& shouldCancel);

/** Entry names shared by writer and reader. */
const juce::Identifier& measurementRootTag();
juce::String measurementInfoFileName();
juce::String spectrumFileName (int channel);
juce::String stepFolderName (int step);
juce::String sweepFileName (int sweep, int channel);
juce::String tailFileName (int channel);
juce::String sweepFilePath (int step, int sweep, int channel);

/** A buffer read from WAV data (the stream is taken over); never null: an
    empty buffer at rate 0 when the data is not audio, or larger than a
    recording can be. */
RefCountedAudioBuffer::Ptr readAudioBufferFromStream (std::unique_ptr<juce::InputStream> stream);

/** The two WAV writers of a save (the second also the node inspector's):
    32-bit float, no metadata, through the toolkit's WAV core. Missing parent
    folders are created; the samples are written beside the file, which they
    replace only when complete. False when the file could not be written in
    full: an older file is then left as it was. */
/** Removes what a save or a measurement killed mid-way left behind: this
    user's private save folders and capture files in the temporary folder and
    the hidden partial packs in the results folder, each only when untouched
    for minimumAge (another process of the user may be writing one). The
    measurements themselves are never touched. Returns how many were removed.
    The program calls it at start, holding its instance lock. */
int removeSaveLeftovers (const juce::File& resultsFolder, juce::RelativeTime minimumAge = juce::RelativeTime::minutes (5));

bool writeFloatsAsWav (const MeasurementRecord& record, const std::vector<float>& values, const juce::File& file);
bool writeBufferAsWav (const RefCountedAudioBuffer& buffer, const juce::File& file);

/** The property's buffer when it holds one with a rate above 0, at least one
    channel and one sample; null otherwise. */
RefCountedAudioBuffer::Ptr readNodeBuffer (const Node& node, const juce::Identifier& key);

} // namespace Zo::Products::Qel3::Common::State

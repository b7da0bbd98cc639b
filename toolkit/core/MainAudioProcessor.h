#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "toolkit/core/DenormalsGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Zo::Pim
{

using AlignedBuffer = Zo::Lor::TK::AlignedBuffer;

/** The toolkit's processor base: takes the host's blocks of any length and
    hands the derived processor inner blocks of Granularity to InnerBlockSize
    samples (always a multiple of Granularity, starting on a multiple of
    Granularity in 32-byte aligned storage), at the price of Granularity - 1
    samples of added latency.

    Template arguments: sample granularity (4), inner block size (64),
    instance (2 in the plug-in, which names itself "Qel 3" and clears any
    block that holds NaN, infinity or a sample at or above +30 dBFS; 1 in the
    measurement program) and the number of buffered channels (2).

    processBlock runs on the audio thread: it takes no lock and allocates
    nothing once prepared (MIDI beyond the reserved 1024 bytes per buffer
    aside). prepareToPlay, releaseResources and reset allocate and free and
    run on the host's other threads, never concurrently with processBlock. */
template <int Granularity, int InnerBlockSize, int Instance, int NumChannels>
class MainAudioProcessor : public juce::AudioProcessor
{
    static_assert (Granularity > 0 && InnerBlockSize >= Granularity && InnerBlockSize % Granularity == 0);
    static_assert (NumChannels > 0);

public:
    static constexpr int granularity = Granularity;
    static constexpr int innerBlockSize = InnerBlockSize;
    static constexpr int fifoLatency = Granularity - 1;
    static constexpr int numBufferedChannels = NumChannels;
    static constexpr bool appliesOutputGuard = Instance == 2;

    /** +30 dBFS: a sample whose magnitude reaches it means the processing ran away. */
    static constexpr double outputGuardLimit = 31.622776601683793;

    MainAudioProcessor()
        : MainAudioProcessor (BusesProperties()
                                  .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    explicit MainAudioProcessor (const BusesProperties& buses)
        : juce::AudioProcessor (buses)
    {
        setLatencySamples (fifoLatency);
    }

    ~MainAudioProcessor() override { releaseFifos(); }

    //==============================================================================
    const juce::String getName() const override { return appliesOutputGuard ? "Qel 3" : ""; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators list the programs by name: the one program has one.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double newSampleRate, int maximumBlockLength) override
    {
        if (! (newSampleRate > 0.0) || maximumBlockLength <= 0)
            return;

        sampleRate = newSampleRate;
        blockSize = maximumBlockLength;
        prepareFifos (maximumBlockLength);
        setRateAndBufferSizeDetails (newSampleRate, maximumBlockLength);
        prepareInner (newSampleRate, InnerBlockSize);
    }

    void releaseResources() override
    {
        releaseFifos();
        releaseInner();
    }

    void reset() override
    {
        prepareFifos (blockSize);
        resetInner();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const DenormalsGuard denormalsGuard;

        blockLength = buffer.getNumSamples();
        if (blockLength == 0 || buffer.getNumChannels() == 0 || ! prepared)
            return;

        const int numIns = getTotalNumInputChannels();
        const int numOuts = getTotalNumOutputChannels();
        // Surplus outputs, and channels beyond the buffered ones (which would
        // otherwise pass undelayed and unprocessed), leave silent.
        for (int ch = std::min (numIns, NumChannels); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, blockLength);

        // The FIFOs hold one prepared maximum at most: a longer host block
        // passes in pieces of that size, which gives the same samples.
        const int numChannels = std::min (buffer.getNumChannels(), NumChannels);
        for (int offset = 0; offset < blockLength; offset += blockSize)
        {
            const int n = std::min (blockSize, blockLength - offset);
            std::array<float*, NumChannels> host {};
            for (int ch = 0; ch < numChannels; ++ch)
                host[(size_t) ch] = buffer.getWritePointer (ch, offset);

            const int fresh = pushInput (host.data(), n, numChannels, midi, offset);
            if (fresh > 0)
                runInnerBlocks (fresh, numChannels);
            pullOutput (host.data(), n, fresh, numChannels);
        }

        if constexpr (appliesOutputGuard)
            if (! isWithinOutputLimit (buffer, std::min (numOuts, buffer.getNumChannels())))
                buffer.clear();
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
            return false;
        return layouts.getMainInputChannelSet() == out;
    }

    //==============================================================================
    /** The derived processor is always prepared for the inner block size. */
    virtual void prepareInner (double sampleRate, int maximumInnerBlockLength) = 0;
    virtual void releaseInner() = 0;

    /** Audio thread. The buffer is a view of the work storage, Granularity to
        InnerBlockSize samples long, processed in place; the MIDI buffer holds
        the block's events at positions relative to its start. */
    virtual void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void resetInner() {}

    /** Reports the derived processor's own latency plus the FIFO's. */
    virtual void setInnerLatency (int samples) { setLatencySamples (samples + fifoLatency); }

    //==============================================================================
    bool isPrepared() const noexcept { return prepared; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return blockSize; }
    int getWorkSize() const noexcept { return workSize; }
    int getInputFill() const noexcept { return inputFill; }
    int getOutputFill() const noexcept { return outputFill; }

protected:
    void prepareFifos (int maxBlock)
    {
        inputFill = fifoLatency;
        workSize = (maxBlock + Granularity - 1) / Granularity * Granularity;
        releaseFifos();

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            inputFifo[(size_t) ch].allocate (std::max (fifoLatency, 1));
            outputFifo[(size_t) ch].allocate (workSize);
            workBuffers[(size_t) ch].allocate (workSize);
            workInputs[(size_t) ch] = workBuffers[(size_t) ch].data();
            workOutputs[(size_t) ch] = workBuffers[(size_t) ch].data();
        }
        // Reserved here rather than at creation, which a host opening a
        // session pays for every instance before any of them plays.
        innerMidi.ensureSize (midiReserveBytes);
        workMidi.ensureSize (midiReserveBytes);
        inputFifoMidi.ensureSize (midiReserveBytes);
        workMidi.clear();
        inputFifoMidi.clear();
        prepared = true;
        outputFill = 0;
    }

    void releaseFifos()
    {
        if (! prepared)
            return;

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            inputFifo[(size_t) ch].free();
            outputFifo[(size_t) ch].free();
            workBuffers[(size_t) ch].free();
            workInputs[(size_t) ch] = nullptr;
            workOutputs[(size_t) ch] = nullptr;
        }
        prepared = false;
    }

    /** Moves n host samples (and the host events at positions offset..offset + n - 1)
        through the input FIFO; returns how many samples wait in the work buffers. */
    int pushInput (float* const* host, int n, int numChannels, const juce::MidiBuffer& hostMidi, int offset)
    {
        const int held = inputFill;
        const int ready = (n + held) / Granularity * Granularity;

        if (ready == 0)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (inputFifo[(size_t) ch].data() + held, host[ch], sizeof (float) * (size_t) n);
            for (const auto event : hostMidi)
                if (event.samplePosition >= offset && event.samplePosition < offset + n)
                    inputFifoMidi.addEvent (event.data, event.numBytes, event.samplePosition - offset + held);
            inputFill = held + n;
            return 0;
        }

        const int taken = ready - held;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            std::memcpy (workInputs[(size_t) ch], inputFifo[(size_t) ch].data(), sizeof (float) * (size_t) held);
            std::memcpy (workInputs[(size_t) ch] + held, host[ch], sizeof (float) * (size_t) taken);
        }

        workMidi.clear();
        for (const auto event : inputFifoMidi)
            if (event.samplePosition < held)
                workMidi.addEvent (event.data, event.numBytes, event.samplePosition);
        inputFifoMidi.clear();

        for (const auto event : hostMidi)
        {
            const int position = event.samplePosition - offset;
            if (position < 0 || position >= n)
                continue;
            if (position < taken)
                workMidi.addEvent (event.data, event.numBytes, position + held);
            else
                inputFifoMidi.addEvent (event.data, event.numBytes, position - taken);
        }

        inputFill = n - taken;
        for (int ch = 0; ch < numChannels; ++ch)
            std::memcpy (inputFifo[(size_t) ch].data(), host[ch] + taken, sizeof (float) * (size_t) inputFill);
        return ready;
    }

    /** Fills n host samples from the output FIFO and then from the fresh work samples. */
    void pullOutput (float* const* host, int n, int fresh, int numChannels)
    {
        const int held = outputFill;
        const int fromFifo = std::min (n, held);
        for (int ch = 0; ch < numChannels; ++ch)
            std::memcpy (host[ch], outputFifo[(size_t) ch].data(), sizeof (float) * (size_t) fromFifo);

        if (n < held)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::memmove (outputFifo[(size_t) ch].data(), outputFifo[(size_t) ch].data() + n, sizeof (float) * (size_t) (held - n));
            outputFill = held - n;
            return;
        }

        const int k = std::min (n - held, fresh);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            std::memcpy (host[ch] + held, workOutputs[(size_t) ch], sizeof (float) * (size_t) k);
            std::memcpy (outputFifo[(size_t) ch].data(), workOutputs[(size_t) ch] + k, sizeof (float) * (size_t) (fresh - k));
        }
        outputFill = fresh - k;
    }

private:
    static constexpr int midiReserveBytes = 1024;

    void runInnerBlocks (int fresh, int numChannels)
    {
        auto event = workMidi.cbegin();
        const auto end = workMidi.cend();
        std::array<float*, NumChannels> view {};

        for (int start = 0; start < fresh; start += InnerBlockSize)
        {
            const int length = std::min (InnerBlockSize, fresh - start);
            const bool last = start + length >= fresh;

            innerMidi.clear();
            for (; event != end && (last || (*event).samplePosition < start + length); ++event)
            {
                const auto meta = *event;
                innerMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);
            }

            for (int ch = 0; ch < numChannels; ++ch)
                view[(size_t) ch] = workBuffers[(size_t) ch].data() + start;
            innerView.setDataToReferTo (view.data(), numChannels, length);
            processInner (innerView, innerMidi);
        }
    }

    /** The largest float below outputGuardLimit: for a float s, |s| < the
        limit exactly when |s| <= this, so the test needs no conversion. */
    static constexpr float largestInsideLimit()
    {
        const auto nearest = static_cast<float> (outputGuardLimit);
        return static_cast<double> (nearest) < outputGuardLimit
                   ? nearest
                   : std::bit_cast<float> (std::bit_cast<uint32_t> (nearest) - 1u);
    }

    static bool isWithinOutputLimit (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        // Four samples at a time without a branch (vectors that every x86-64
        // has): the test costs the same for any signal.
        typedef float Floats4 __attribute__ ((vector_size (16), aligned (4)));
        typedef int32_t Ints4 __attribute__ ((vector_size (16)));
        constexpr float inside = largestInsideLimit();
        const Floats4 limit = { inside, inside, inside, inside };
        const Ints4 magnitudeBits = { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        const int n = buffer.getNumSamples();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);
            // NaN fails every comparison, so test for being inside.
            Ints4 allInside = ~Ints4 {};
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                const Floats4 s = *reinterpret_cast<const Floats4*> (samples + i);
                const auto magnitude = reinterpret_cast<Floats4> (reinterpret_cast<Ints4> (s) & magnitudeBits);
                allInside &= magnitude <= limit;
            }
            if ((allInside[0] & allInside[1] & allInside[2] & allInside[3]) == 0)
                return false;
            for (; i < n; ++i)
                if (! (std::abs (samples[i]) <= inside))
                    return false;
        }
        return true;
    }

    bool prepared = false;
    int32_t workSize = 0;
    double sampleRate = 44100.0;
    int32_t blockSize = 256;
    std::array<AlignedBuffer, NumChannels> workBuffers;
    juce::MidiBuffer workMidi;
    std::array<AlignedBuffer, NumChannels> inputFifo;
    juce::MidiBuffer inputFifoMidi;
    int32_t inputFill = 0;
    std::array<AlignedBuffer, NumChannels> outputFifo;
    int32_t outputFill = 0;
    std::array<float*, NumChannels> workInputs {};
    std::array<float*, NumChannels> workOutputs {};
    juce::MidiBuffer innerMidi;
    int32_t blockLength = 256;
    juce::AudioBuffer<float> innerView;
};

} // namespace Zo::Pim

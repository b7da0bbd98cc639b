/*
 * Carries out a capture plan block by block, playing sweeps on one output while storing the
 * microphone input in the plan's own buffers. start takes ownership of the plan, process moves the
 * plan's position through its phases, and each ending goes through finish, which hands the plan to
 * the listener. How far a capture has come is kept in the plan itself. Without a plan, process
 * writes silence.
 */
#include "analysis/engine/SweepRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zo::Products::Qel3::Analysis::Engine
{

namespace
{
    void clear (float* samples, int32_t count) noexcept
    {
        std::memset (samples, 0, static_cast<std::size_t> (count) * sizeof (float));
    }

    void copy (float* to, const float* from, int32_t count) noexcept
    {
        std::memcpy (to, from, static_cast<std::size_t> (count) * sizeof (float));
    }
} // namespace

void SweepRecorder::prepare (double rate) noexcept
{
    // Ended before the new rate is stored: start accepts a plan only for the rate in force.
    finish (CaptureResult::Interrupted);
    sampleRate = rate;
}

void SweepRecorder::release() noexcept
{
    finish (CaptureResult::Interrupted);
}

void SweepRecorder::start (std::unique_ptr<SweepSequence> plan) noexcept
{
    finish (CaptureResult::Stopped);
    sequence = std::move (plan);
    if (sequence == nullptr)
        return;

    if (listener != nullptr)
        listener->captureStarted (*this);

    // Checked after captureStarted, so a refused plan still gives the listener a start followed by
    // an end.
    if (sequence->sweepTable == nullptr)
        finish (CaptureResult::NoSweepForRate);
    else if (sequence->sampleRate != sampleRate)
        finish (CaptureResult::RateMismatch);
}

void SweepRecorder::finish (CaptureResult result) noexcept
{
    if (sequence == nullptr)
        return;
    // Moved out first, so the recorder is already idle when the listener is called, and a second
    // finish does nothing.
    auto plan = std::move (sequence);
    if (listener != nullptr)
        listener->captureEnded (*this, std::move (plan), result);
    // Without a listener the plan dies here; that only happens outside the
    // processor, which always listens.
}

bool SweepRecorder::clipped (const float* samples, int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        if (std::abs (samples[i]) >= clipThreshold)
            return true;
    return false;
}

void SweepRecorder::process (const float* input, float* const* outputs, int32_t n) noexcept
{
    if (sequence == nullptr)
    {
        clear (outputs[0], n);
        clear (outputs[1], n);
        return;
    }

    auto& p = *sequence;
    clear (outputs[p.channel == 0 ? 1 : 0], n);

    int32_t s = 0;
    // Each pass handles one phase or a part of it. With 10 samples left in the sweep and 64 in the
    // block, 10 play the sweep and the other 54 fall to the phases after it.
    while (s < n)
    {
        const int32_t r = n - s;
        const float* x = input + s;
        float* out = outputs[p.channel] + s;
        int32_t k = 0;
        bool checkClip = true;

        if (p.position < p.preRollEnd)
        {
            k = std::min (r, p.preRollEnd - p.position);
            clear (out, k);
        }
        else if (p.position < p.noiseEnd)
        {
            k = std::min (r, p.noiseEnd - p.position);
            copy (p.noise.data() + (p.position - p.preRollEnd), x, k);
            clear (out, k);
        }
        else if (p.position < p.sweepEnd)
        {
            k = std::min (r, p.sweepEnd - p.position);
            // Offset 0 is the first sample of both the table and the recording; the recording runs
            // on past sweepEnd to recordingEnd in the same buffer.
            const int32_t o = p.position - p.noiseEnd;
            copy (p.getCurrentRecording() + o, x, k);
            const float* from = p.sweepTable + o;
            for (int32_t i = 0; i < k; ++i)
                out[i] = from[i] * p.gain;
        }
        else if (p.position < p.recordingEnd)
        {
            k = std::min (r, p.recordingEnd - p.position);
            copy (p.getCurrentRecording() + (p.position - p.noiseEnd), x, k);
            clear (out, k);
        }
        else if (p.sweepIndex == p.numSweeps - 1 && p.position < p.tailEnd)
        {
            // The room's decay after the channel's last sweep: loud bangs here
            // are not the sweep's, so no clip check.
            k = std::min (r, p.tailEnd - p.position);
            copy (p.tails[static_cast<std::size_t> (p.channel)].data() + (p.position - p.recordingEnd), x, k);
            clear (out, k);
            checkClip = false;
        }
        else if (p.sweepIndex == p.numSweeps - 1 && p.channel == p.numChannels - 1)
        {
            // Reached only with samples left in the block: a tail that ends exactly on a block's
            // edge completes in the next process call.
            clear (out, r);
            p.position += r;
            p.progressCount += r;
            // p refers to the plan that finish gives away, so nothing may touch p after this call.
            finish (CaptureResult::Complete);
            return;
        }
        else
        {
            ++p.sweepIndex;
            // Back to noiseEnd, not 0: the pre-roll and the noise run once per plan. With 2 sweeps
            // and 2 channels the order is sweep 0, sweep 1 and tail on channel 0, then the same on
            // channel 1.
            p.position = p.noiseEnd;
            if (p.sweepIndex == p.numSweeps)
            {
                // The rest of the block on the channel just finished was not
                // cleared with the unswept output: silence it too, so no
                // microphone signal sharing the buffer reaches that monitor.
                clear (outputs[p.channel] + s, r);
                ++p.channel;
                p.sweepIndex = 0;
            }
            continue;
        }

        p.position += k;
        p.progressCount += k;
        if (checkClip && clipped (x, k))
        {
            // The buffer may share storage with the microphone: leave nothing
            // of the block for the monitors.
            clear (outputs[0], n);
            clear (outputs[1], n);
            finish (CaptureResult::Clipped);
            return;
        }
        s += k;
    }

    if (listener != nullptr)
        listener->captureProgressChanged (*this, p.getProgress());
}

} // namespace Zo::Products::Qel3::Analysis::Engine

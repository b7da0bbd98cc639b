/*
 * Runs rectified samples through an envelope follower and derives three readings from it: the peak
 * since the last read, a held peak and a clip flag. Hold times are kept in milliseconds and turned
 * into sample counts whenever they or the sample rate change.
 */
#include "correction/engine/analyser/PeakMeter.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

PeakMeter::~PeakMeter()
{
    if (prepared)
        release();
}

void PeakMeter::prepare() noexcept
{
    follower.prepare();
    prepared = true;
}

void PeakMeter::release() noexcept
{
    follower.release();
    prepared = false;
}

void PeakMeter::reset() noexcept
{
    follower.setState (0.0f);
    blockPeak = 0.0f;
    holdCounter = runCounter = clipHoldCounter = 0;
    clipping = false;
    levelRead = true;
}

void PeakMeter::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    follower.setSampleRate (rate);
    updateHoldLengths();
}

void PeakMeter::setHoldMs (float ms) noexcept
{
    holdMs = ms;
    updateHoldLengths();
}

void PeakMeter::setClipHoldMs (float ms) noexcept
{
    clipHoldMs = ms;
    updateHoldLengths();
}

void PeakMeter::updateHoldLengths() noexcept
{
    holdLength = static_cast<int32_t> (sampleRate * 0.001f * holdMs);
    clipHoldLength = static_cast<int32_t> (sampleRate * 0.001f * clipHoldMs);
}

void PeakMeter::process (const float* samples, int32_t count) noexcept
{
    // Reading only marks the block as finished; the new one starts from zero here, so repeated
    // reads without new samples return the same value.
    float a = levelRead ? 0.0f : blockPeak;
    levelRead = false;
    const float gain = follower.getGain();

    for (int32_t i = 0; i < count; ++i)
    {
        const float v = follower.step (std::abs (samples[i])) * gain;
        a = std::max (a, v);

        if (a > heldPeak)
        {
            heldPeak = a;
            // After holdLength samples without a new maximum, the held peak falls to the current
            // block's peak. A length of 0 holds it until something larger comes.
            holdCounter = 0;
        }
        else if (holdLength > 0 && ++holdCounter > holdLength)
        {
            heldPeak = a;
            holdCounter = 0;
        }

        if (v > 1.0f)
        {
            clipping = true;
            clipHoldCounter = 0;
        }
        else if (v == 1.0f)
        {
            // Above full scale one sample is enough; exactly at it, a run is needed. With a run
            // length of 3, the third such sample sets the flag.
            if (++runCounter >= clipRunLength)
            {
                clipping = true;
                clipHoldCounter = 0;
            }
        }
        else
        {
            runCounter = 0;
        }

        // A hold length of 0 keeps the flag on until reset.
        if (clipHoldLength > 0 && ++clipHoldCounter > clipHoldLength)
        {
            clipping = false;
            clipHoldCounter = 0;
        }
    }
    blockPeak = a;
}

float PeakMeter::readLevel() noexcept
{
    levelRead = true;
    return blockPeak;
}

} // namespace Zo::Products::Qel3::Correction::Engine

/*
 * Turns a sample rate into the capture's timeline and allocates the buffers that fit it. The
 * boundaries are computed in order, each from the one before, and the buffers are sized from them
 * last; sweepIndex and channel then select the buffer that is being recorded.
 */
#include "analysis/engine/SweepSequence.h"

#include "dsp/analysis/TestSweep.h"

namespace Zo::Products::Qel3::Analysis::Engine
{

SweepSequence::SweepSequence (double rate, bool withNoise)
    : sampleRate (rate)
{
    // At any other rate the table stays null and the length 0, so sweepEnd equals noiseEnd.
    if (Lor::TK::TestSweep::isSupportedRate (rate))
    {
        const auto table = Lor::TK::TestSweep::getSweep (rate);
        sweepTable = table.data();
        sweepLength = static_cast<int32_t> (table.size());
    }

    preRollEnd = static_cast<int32_t> (rate * 0.5);
    noiseEnd = withNoise ? static_cast<int32_t> (static_cast<double> (preRollEnd) + 2.0 * rate) : preRollEnd;
    sweepEnd = noiseEnd + sweepLength;
    recordingEnd = static_cast<int32_t> (static_cast<double> (sweepEnd) + rate * 0.5);
    tailEnd = recordingEnd + static_cast<int32_t> (rate);
    // recordingEnd covers the first of the 4 x 2 sweeps; the other 7 add one recording length
    // each, and each channel adds a tail of one second.
    totalLength = recordingEnd + (numChannels * numSweeps - 1) * (recordingEnd - noiseEnd)
                  + static_cast<int32_t> (rate) * numChannels;

    noise.assign (static_cast<std::size_t> (noiseEnd - preRollEnd), 0.0f);
    sweeps.assign (static_cast<std::size_t> (numSweeps),
                   std::vector<std::vector<float>> (static_cast<std::size_t> (numChannels),
                                                    std::vector<float> (static_cast<std::size_t> (getRecordingLength()), 1.0f)));
    tails.assign (static_cast<std::size_t> (numChannels),
                  std::vector<float> (static_cast<std::size_t> (getTailLength()), 1.0f));
}

// Unchecked: sweepIndex must be below numSweeps and channel below numChannels.
float* SweepSequence::getCurrentRecording() noexcept
{
    return sweeps[static_cast<std::size_t> (sweepIndex)][static_cast<std::size_t> (channel)].data();
}

} // namespace Zo::Products::Qel3::Analysis::Engine

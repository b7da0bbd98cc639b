/*
 * Simulates loudspeakers, a room and a microphone as a JACK client with two inputs and one output.
 * The constructor sizes the history buffers, then registers the ports and activates the client;
 * from then on JACK calls process(), which convolves the delayed input history with the two
 * impulse responses and adds noise. The history is a ring whose write position carries over from
 * block to block.
 */
#include "tests/support/RoomSimulator.h"

#include <jack/jack.h>

#include <algorithm>
#include <cmath>

namespace Zo::Testing
{
RoomSimulator::Room RoomSimulator::smallRoom()
{
    Room room;
    room.leftImpulseResponse.assign (64, 0.0f);
    room.leftImpulseResponse[0] = 1.0f;
    room.leftImpulseResponse[23] = 0.45f;
    room.leftImpulseResponse[57] = -0.25f;
    room.rightImpulseResponse.assign (64, 0.0f);
    room.rightImpulseResponse[0] = 0.9f;
    room.rightImpulseResponse[31] = -0.4f;
    room.rightImpulseResponse[44] = 0.2f;
    room.delaySamples = 300;
    // -17 dB as a linear factor, about 0.141.
    room.gain = std::pow (10.0f, -17.0f / 20.0f);
    return room;
}

RoomSimulator::RoomSimulator (std::string name, Room r)
    : clientName (std::move (name)), room (std::move (r)), gain (room.gain)
{
    // Covers the oldest sample process() reads, rounded up to a power of two so that a mask can
    // wrap indices. The small room needs 64 + 300 + 1 = 365, giving 512 entries and a mask of 511.
    const auto span = std::max (room.leftImpulseResponse.size(), room.rightImpulseResponse.size())
                      + static_cast<std::size_t> (std::max (room.delaySamples, 0)) + 1;
    std::size_t size = 1;
    while (size < span)
        size <<= 1;
    historyLeft.assign (size, 0.0f);
    historyRight.assign (size, 0.0f);
    historyMask = size - 1;

    jack_status_t status {};
    client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return;

    inLeft = jack_port_register (client, "from_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inRight = jack_port_register (client, "from_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    out = jack_port_register (client, "to_mic", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    // Any failure closes the client and nulls it, so the destructor has nothing left to undo.
    if (inLeft == nullptr || inRight == nullptr || out == nullptr
        || jack_set_process_callback (client, &RoomSimulator::processCallback, this) != 0
        || jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

RoomSimulator::~RoomSimulator()
{
    if (client != nullptr)
    {
        // Ends the callbacks before the buffers they use are destroyed.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

int RoomSimulator::processCallback (unsigned int numFrames, void* self)
{
    static_cast<RoomSimulator*> (self)->process (numFrames);
    return 0;
}

void RoomSimulator::process (unsigned int numFrames)
{
    const auto* left = static_cast<const float*> (jack_port_get_buffer (inLeft, numFrames));
    const auto* right = static_cast<const float*> (jack_port_get_buffer (inRight, numFrames));
    auto* mic = static_cast<float*> (jack_port_get_buffer (out, numFrames));
    // Read once per block, so a gain change takes effect at a block boundary.
    const auto g = gain.load (std::memory_order_relaxed);
    const auto delay = static_cast<std::size_t> (std::max (room.delaySamples, 0));

    for (unsigned int n = 0; n < numFrames; ++n)
    {
        historyLeft[writeIndex] = left[n];
        historyRight[writeIndex] = right[n];

        // y[n] = g * sum_k (hL[k] xL[n - delay - k] + hR[k] xR[n - delay - k])
        float sum = 0.0f;
        // May wrap below zero; the unsigned arithmetic and the mask still find the right entry. At
        // index 10 with delay 300 and 512 entries, (10 - 300) & 511 is 222.
        const auto newest = writeIndex - delay;
        for (std::size_t k = 0; k < room.leftImpulseResponse.size(); ++k)
            sum += room.leftImpulseResponse[k] * historyLeft[(newest - k) & historyMask];
        for (std::size_t k = 0; k < room.rightImpulseResponse.size(); ++k)
            sum += room.rightImpulseResponse[k] * historyRight[(newest - k) & historyMask];

        // xorshift32: white noise in -1..1 without allocation or locking.
        noiseState ^= noiseState << 13;
        // These steps map zero to zero, so the state has to start non-zero to give noise.
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        // Scales the 32-bit state to the range: 0 would give -1 and 2147483648 gives 0.
        const auto noise = static_cast<float> (noiseState) * (2.0f / 4294967296.0f) - 1.0f;
        mic[n] = g * sum + room.noiseGain * noise;
        writeIndex = (writeIndex + 1) & historyMask;
    }
}
} // namespace Zo::Testing

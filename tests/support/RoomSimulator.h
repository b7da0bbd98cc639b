#pragma once

// A JACK client standing in for two monitors, a room and a microphone: what
// arrives on its two inputs is convolved with one impulse response per
// monitor, summed, delayed by the interface's latency, scaled and played on
// its output, which the tests connect to the measured program's microphone
// input. Test code only; the process callback allocates nothing.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace Zo::Testing
{
class RoomSimulator
{
public:
    struct Room
    {
        std::vector<float> leftImpulseResponse { 1.0f };
        std::vector<float> rightImpulseResponse { 1.0f };
        int delaySamples = 0;
        float gain = 1.0f;
        float noiseGain = 0.0f; // white noise at the microphone, peak amplitude
    };

    // Two monitors in a small room: a direct sound and a few reflections
    // each, an interface delay of 300 samples and -17 dB from the monitors
    // to the microphone, which puts the level test's signal in its window.
    static Room smallRoom();

    // Opens the client on the server named by JACK_DEFAULT_SERVER.
    RoomSimulator (std::string clientName, Room room);
    ~RoomSimulator();

    RoomSimulator (const RoomSimulator&) = delete;
    RoomSimulator& operator= (const RoomSimulator&) = delete;

    bool isActive() const noexcept { return client != nullptr; }

    std::string leftInputName() const { return clientName + ":from_left"; }
    std::string rightInputName() const { return clientName + ":from_right"; }
    std::string outputName() const { return clientName + ":to_mic"; }

    // Safe while running: the next cycle picks it up.
    void setGain (float newGain) noexcept { gain.store (newGain, std::memory_order_relaxed); }

private:
    static int processCallback (unsigned int numFrames, void* self);
    void process (unsigned int numFrames);

    std::string clientName;
    Room room;
    std::atomic<float> gain;

    // Input history for the direct convolution and the delay, as rings of a
    // power-of-two size.
    std::vector<float> historyLeft, historyRight;
    std::size_t historyMask = 0;
    std::size_t writeIndex = 0;
    std::uint32_t noiseState = 0x9e3779b9u; // audio thread only

    jack_client_t* client = nullptr;
    jack_port_t* inLeft = nullptr;
    jack_port_t* inRight = nullptr;
    jack_port_t* out = nullptr;
};
} // namespace Zo::Testing

// "qel_room_simulator": a small room with two monitors and a microphone as a
// JACK client, to try the measurement program without hardware. Start a JACK
// server (jackd --no-realtime -d dummy), then this, then the program, and
// choose "RoomSimulator" as the audio device: the program's outputs play into
// the room and the room's microphone answers on the program's input.
// Its microphone also hears a little noise (-55 dBFS), so meters move.
//   qel_room_simulator [gain in dB, -17 unless given]
#include "tests/support/RoomSimulator.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
volatile std::sig_atomic_t stopRequested = 0;
void requestStop (int) { stopRequested = 1; }
} // namespace

int main (int argc, char** argv)
{
    auto room = Zo::Testing::RoomSimulator::smallRoom();
    room.noiseGain = std::pow (10.0f, -55.0f / 20.0f); // a quiet room is never silent
    if (argc > 1)
        room.gain = std::pow (10.0f, static_cast<float> (std::atof (argv[1])) / 20.0f);

    Zo::Testing::RoomSimulator simulator ("RoomSimulator", room);
    if (! simulator.isActive())
    {
        std::fprintf (stderr, "No JACK server answered: start one first (jackd --no-realtime -d dummy).\n");
        return 1;
    }

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::printf ("RoomSimulator is running; choose it as the audio device of Qel 3 Analysis. Ctrl-C ends it.\n");
    std::fflush (stdout);
    while (stopRequested == 0)
        pause();
    return 0;
}

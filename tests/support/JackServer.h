#pragma once

// A private JACK server on the dummy backend for tests of real audio-device
// code. Each instance gets its own server name (exported as
// JACK_DEFAULT_SERVER, which every JACK client of the process, JUCE's
// included, connects to), so test executables running in parallel never
// share a server.
#include <string>
#include <vector>
#include <sys/types.h>

namespace Zo::Testing
{
class JackServer
{
public:
    struct Options
    {
        int sampleRate = 48000;
        int period = 256;
        int captureChannels = 2;
        int playbackChannels = 2;
        // Microseconds between cycles; 0 leaves the backend's default of one
        // period. jackd 1.9's dummy backend keeps to real time whatever the
        // value: shorter waits only cost cycles.
        int waitMicroseconds = 0;
    };

    explicit JackServer (Options options);
    ~JackServer();

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    // False when jackd could not be started or did not answer in time.
    bool isRunning() const noexcept { return running; }
    const std::string& getName() const noexcept { return name; }
    const Options& getOptions() const noexcept { return options; }

    // Connects two ports by full name ("client:port"); true on success or
    // when they are already connected.
    bool connect (const std::string& source, const std::string& destination) const;
    bool disconnect (const std::string& source, const std::string& destination) const;

    // Full names of the ports whose names match the regular expression.
    std::vector<std::string> findPorts (const std::string& pattern) const;

private:
    void stop();

    Options options;
    std::string name;
    pid_t pid = -1;
    bool running = false;
};
} // namespace Zo::Testing

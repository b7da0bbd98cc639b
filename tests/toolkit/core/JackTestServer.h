#pragma once

#include <string>
#include <sys/types.h>

namespace Zo::Testing
{

/** A private JACK server on the dummy backend for the life of the object.
    Its name is unique to this process and becomes JACK_DEFAULT_SERVER, so
    every JACK client the test opens afterwards talks to it and tests
    running in parallel do not meet. */
class JackTestServer
{
public:
    explicit JackTestServer (int sampleRate = 48000, int blockSize = 256);
    ~JackTestServer();

    JackTestServer (const JackTestServer&) = delete;
    JackTestServer& operator= (const JackTestServer&) = delete;

    /** The server answered before the start-up limit. */
    bool isRunning() const noexcept { return ready; }
    const std::string& getName() const noexcept { return name; }

private:
    std::string name;
    pid_t pid = -1;
    bool ready = false;
};

} // namespace Zo::Testing

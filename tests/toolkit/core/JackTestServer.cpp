/*
 * Starts a jackd process and waits with the jack_wait tool until it answers; the destructor ends
 * it. Both programs go through spawn, which sends their output to /dev/null. If either step fails
 * the object still exists, but reports that it is not running.
 */
#include "tests/toolkit/core/JackTestServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Zo::Testing
{

namespace
{
    pid_t spawn (std::vector<std::string> args)
    {
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which is this function's own copy and
        // outlives the spawn call. The list has to end with a null.
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    int runToEnd (std::vector<std::string> args)
    {
        const auto pid = spawn (std::move (args));
        if (pid < 0)
            return -1;
        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
} // namespace

JackTestServer::JackTestServer (int sampleRate, int blockSize)
{
    static int serial = 0;
    name = "qel_test_" + std::to_string (getpid()) + "_" + std::to_string (++serial);
    setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    pid = spawn ({ "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", std::to_string (sampleRate),
                   "-p", std::to_string (blockSize), "-C", "2", "-P", "2" });
    if (pid < 0)
        return;

    // jack_wait polls until the server answers (10 s at most).
    ready = runToEnd ({ "jack_wait", "-s", name, "-w", "-t", "10" }) == 0;
}

JackTestServer::~JackTestServer()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        int status = 0;
        // Waiting after the signal collects the child, so that no zombie remains and the server is
        // gone when the destructor returns.
        waitpid (pid, &status, 0);
    }
    unsetenv ("JACK_DEFAULT_SERVER");
}

} // namespace Zo::Testing

/*
 * Runs a jackd child process for the lifetime of an object and offers port operations on it. The
 * constructor spawns the server under a lock shared between processes, then polls it with
 * short-lived clients until its system ports appear, and only then exports its name. Connecting,
 * disconnecting and finding ports open a control client of their own by server name and close it
 * again, so no client stays open between calls. A failed start leaves the object not running, and
 * destruction ends the child.
 */
#include "tests/support/JackServer.h"

#include <jack/jack.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Zo::Testing
{
namespace
{
    // Tries three times with a 50 ms pause after each failure, then returns null.
    // JackNoStartServer keeps a failed attempt from launching a server of its own. The caller must
    // close the client.
    jack_client_t* openControlClient (const std::string& server)
    {
        // A busy server may turn a client away for a moment.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            jack_status_t status {};
            if (auto* client = jack_client_open ("qel_test_control",
                                                 static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                                 &status, server.c_str()))
                return client;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return nullptr;
    }

    // jackd prints to the terminal; the tests' output stays readable without it.
    void silenceJackErrors()
    {
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
    }
} // namespace

namespace
{
    // jackd servers starting at the same moment race on JACK's shared registry;
    // test processes running side by side start theirs one at a time.
    class StartUpLock
    {
    public:
        StartUpLock() : fd (::open ("/tmp/qel-test-jackd.lock", O_CREAT | O_RDWR, 0666))
        {
            // Blocks until the current holder is done. If the lock file could not be opened,
            // start-up goes on without the lock.
            if (fd >= 0)
                ::flock (fd, LOCK_EX);
        }
        ~StartUpLock()
        {
            if (fd >= 0)
            {
                ::flock (fd, LOCK_UN);
                ::close (fd);
            }
        }

    private:
        int fd;
    };
} // namespace

JackServer::JackServer (Options o) : options (o)
{
    silenceJackErrors();
    // Held until the constructor returns, so the next process starts its server only once this one
    // answers or has been given up.
    const StartUpLock lock;

    static int counter = 0;
    // The process id separates parallel test processes and the counter separates servers within
    // one, as in qeltest_4711_0 and qeltest_4711_1.
    name = "qeltest_" + std::to_string (::getpid()) + "_" + std::to_string (counter++);

    // A generous client timeout: tests run beside others on a loaded
    // machine without real-time scheduling.
    std::vector<std::string> args { "jackd", "--no-realtime", "-n", name, "-t", "10000", "-d", "dummy",
                                    "-r", std::to_string (options.sampleRate),
                                    "-p", std::to_string (options.period),
                                    "-C", std::to_string (options.captureChannels),
                                    "-P", std::to_string (options.playbackChannels) };
    if (options.waitMicroseconds > 0)
    {
        args.push_back ("-w");
        args.push_back (std::to_string (options.waitMicroseconds));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and outlive
    // the spawn.
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto spawned = posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // posix_spawnp returns an error number instead of setting pid to something usable; resetting
    // pid keeps stop() from signalling an unrelated process.
    if (spawned != 0)
    {
        pid = -1;
        return;
    }

    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds (30);
    while (steady_clock::now() < deadline)
    {
        if (auto* client = openControlClient (name))
        {
            // Ready once the backend's ports are there.
            if (const char** ports = jack_get_ports (client, "system:", nullptr, 0))
            {
                jack_free (ports);
                running = true;
            }
            jack_client_close (client);
            if (running)
                break;
        }
        std::this_thread::sleep_for (milliseconds (20));
    }

    if (! running)
    {
        stop();
        return;
    }

    ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::stop()
{
    // Waiting after SIGTERM reaps the child, so none is left as a zombie. Setting pid to -1 makes
    // a repeated call harmless, as when the destructor follows a failed start.
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
    }
    running = false;
}

bool JackServer::connect (const std::string& source, const std::string& destination) const
{
    auto* client = openControlClient (name);
    if (client == nullptr)
        return false;
    const auto result = jack_connect (client, source.c_str(), destination.c_str());
    jack_client_close (client);
    // EEXIST means the ports were already connected, which is the state asked for.
    return result == 0 || result == EEXIST;
}

bool JackServer::disconnect (const std::string& source, const std::string& destination) const
{
    auto* client = openControlClient (name);
    if (client == nullptr)
        return false;
    const auto result = jack_disconnect (client, source.c_str(), destination.c_str());
    jack_client_close (client);
    return result == 0;
}
} // namespace Zo::Testing

namespace Zo::Testing
{
std::vector<std::string> JackServer::findPorts (const std::string& pattern) const
{
    // Stays empty both when nothing matches and when the server cannot be reached.
    std::vector<std::string> names;
    auto* client = openControlClient (name);
    if (client == nullptr)
        return names;
    if (const char** ports = jack_get_ports (client, pattern.c_str(), nullptr, 0))
    {
        // The array ends with a null pointer; names are copied because jack_free releases it.
        for (auto** p = ports; *p != nullptr; ++p)
            names.emplace_back (*p);
        jack_free (ports);
    }
    jack_client_close (client);
    return names;
}
} // namespace Zo::Testing

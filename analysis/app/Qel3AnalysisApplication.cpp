#include "analysis/app/Qel3AnalysisApplication.h"

#include "analysis/app/MainComponent.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/ProductFolders.h"
#include "toolkit/widgets/windows/WindowManagerAtoms.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Zo::Products::Qel3::Analysis
{
//==============================================================================
namespace
{
    // The owner of a running process, from its /proc entry.
    bool runsAsThisUser (pid_t pid)
    {
        struct stat info
        {};
        const auto entry = "/proc/" + std::to_string (pid);
        return pid > 0 && ::stat (entry.c_str(), &info) == 0 && info.st_uid == ::getuid();
    }
} // namespace

InstanceLock::InstanceLock (const juce::File& lockFile)
{
    const auto path = lockFile.getFullPathName();
    const auto fail = [this, &path] (const juce::String& why) { problem = "the lock file " + path + " " + why; };

    lockFile.getParentDirectory().createDirectory();
    // Not through a link: the lock is this file in this folder, or none.
    const int handle = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
    {
        const auto error = errno;
        fail (error == ELOOP ? juce::String ("is a link") : "cannot be opened (" + juce::String (std::strerror (error)) + ")");
        return;
    }

    struct stat info
    {};
    if (::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (handle);
        fail ("is not a regular file");
        return;
    }

    struct flock lock
    {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl (handle, F_SETLK, &lock) == 0)
    {
        fd = handle;
        return;
    }

    const auto error = errno;
    if (error == EACCES || error == EAGAIN)
    {
        struct flock holder
        {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (::fcntl (handle, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && runsAsThisUser (holder.l_pid))
            heldElsewhere = true;
        else
            fail ("is locked by a process of another user");
    }
    else
    {
        fail ("cannot be locked (" + juce::String (std::strerror (error)) + ")");
    }
    ::close (handle);
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File InstanceLock::getProgramLockFile()
{
    return Common::getUserConfigFolder().getChildFile ("Zovia Audio").getChildFile ("Qel3 Analysis").getChildFile ("Qel 3 Analysis.lock");
}

//==============================================================================
// SIGINT and SIGTERM end the program as its close button does. The handler
// only writes a byte into a pipe; the message loop reads it and asks the
// application to quit there.
struct Qel3AnalysisApplication::QuitSignals
{
    QuitSignals()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }
        writeEnd = fds[1];
#if JUCE_LINUX
        juce::LinuxEventLoop::registerFdCallback (fds[0], [] (int readEnd) {
            char bytes[16];
            while (::read (readEnd, bytes, sizeof (bytes)) > 0)
            {
            }
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
#endif
        struct sigaction action
        {};
        action.sa_handler = handle;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGINT, &action, nullptr);
        ::sigaction (SIGTERM, &action, nullptr);
    }

    ~QuitSignals()
    {
        if (fds[0] < 0)
            return;
        std::signal (SIGINT, SIG_DFL);
        std::signal (SIGTERM, SIG_DFL);
        writeEnd = -1;
#if JUCE_LINUX
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
#endif
        ::close (fds[0]);
        ::close (fds[1]);
    }

    static void handle (int)
    {
        const int saved = errno;
        if (const int end = writeEnd; end >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (end, &byte, 1);
        }
        errno = saved;
    }

    static inline volatile sig_atomic_t writeEnd = -1;
    int fds[2] { -1, -1 };
};

//==============================================================================
Qel3AnalysisApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name,
                            juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void Qel3AnalysisApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
Qel3AnalysisApplication::Qel3AnalysisApplication() = default;
Qel3AnalysisApplication::~Qel3AnalysisApplication() = default;

void Qel3AnalysisApplication::initialise (const juce::String&)
{
    // JUCE's own check locks a machine-wide file named after the program in
    // /var/tmp, which any user can take first; the lock is ours, per user.
    instanceLock = std::make_unique<InstanceLock> (InstanceLock::getProgramLockFile());
    if (instanceLock->isHeldByAnotherInstance())
    {
        quit();
        return;
    }
    // A lock that cannot be taken must not keep the user from measuring.
    if (! instanceLock->isHeld())
        std::cerr << "Qel 3 Analysis: starting without the one-instance check: " << instanceLock->getProblem() << "." << std::endl;

    // A save or measurement killed mid-way leaves recordings and a partial
    // pack behind; with the lock held, no other instance of ours writes them.
    if (const auto removed = Common::State::removeSaveLeftovers (Common::getAnalysisResultsFolder()); removed > 0)
        juce::Logger::writeToLog ("Removed " + juce::String (removed) + " leftovers of an interrupted save");

    quitSignals = std::make_unique<QuitSignals>();
    windowManagerAtoms = std::make_unique<Pim::WindowManagerAtoms>();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void Qel3AnalysisApplication::shutdown()
{
    mainWindow.reset();
    windowManagerAtoms.reset();
    quitSignals.reset();
    instanceLock.reset();
}
} // namespace Zo::Products::Qel3::Analysis

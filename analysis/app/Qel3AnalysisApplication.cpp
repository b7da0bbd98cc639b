#include "analysis/app/Qel3AnalysisApplication.h"

#include "analysis/app/MainComponent.h"
#include "common/state/ProductFolders.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

namespace Zo::Products::Qel3::Analysis
{
//==============================================================================
InstanceLock::InstanceLock (const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    const int handle = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return;

    struct flock lock
    {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl (handle, F_SETLK, &lock) != 0)
    {
        ::close (handle);
        return;
    }
    fd = handle;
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
// JUCE looks up the window manager's atoms without creating them, and
// without them its window never appears. A desktop's window manager has made
// them; on a bare X server (a kiosk, a virtual display) nobody has, so the
// program makes them itself and keeps its connection for as long as it runs,
// since an X server may reset and drop them when its last client leaves.
struct Qel3AnalysisApplication::WindowManagerAtoms
{
    WindowManagerAtoms()
    {
#if JUCE_LINUX
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                  "_NET_FRAME_EXTENTS", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_NET_SUPPORTED" })
            XInternAtom (display, name, False);
        XSync (display, False);
#endif
    }

    ~WindowManagerAtoms()
    {
#if JUCE_LINUX
        if (display != nullptr)
            XCloseDisplay (display);
#endif
    }

#if JUCE_LINUX
    ::Display* display = nullptr;
#endif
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
    if (! instanceLock->isHeld())
    {
        quit();
        return;
    }

    quitSignals = std::make_unique<QuitSignals>();
    windowManagerAtoms = std::make_unique<WindowManagerAtoms>();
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

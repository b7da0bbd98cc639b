#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::Pim
{
class WindowManagerAtoms;
}

namespace Zo::Products::Qel3::Analysis
{
/** Holds the one lock that marks a running program of this user. The lock
    file lies in the user's own settings folder, so one user's program never
    keeps another user's from starting and nobody else can create the file
    first. Released by the process ending or the object going.

    Only a lock that a running process of this user holds means "already
    running". A lock file that cannot be opened or locked (a folder or a
    dangling link in its place, a file of another user, a read-only folder)
    says nothing about other instances: the program then starts without the
    check, and getProblem says why. */
class InstanceLock
{
public:
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    /** True when this process holds the lock. */
    bool isHeld() const noexcept { return fd >= 0; }

    /** True when a running process of this user holds the lock: the one
        case in which a start should end, quietly. */
    bool isHeldByAnotherInstance() const noexcept { return heldElsewhere; }

    /** Why the lock could not be taken, naming the file; empty when it is
        held or held by another instance. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** The program's lock file: <user config>/Zovia Audio/Qel3 Analysis/Qel 3 Analysis.lock. */
    static juce::File getProgramLockFile();

private:
    int fd = -1;
    bool heldElsewhere = false;
    juce::String problem;
    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};

/** The measurement program: one main window, one instance per user, quit on
    the window's close button, the Done page's quit button, SIGINT or SIGTERM,
    each through systemRequestedQuit so that the settings are saved. */
class Qel3AnalysisApplication : public juce::JUCEApplication
{
public:
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    Qel3AnalysisApplication();
    ~Qel3AnalysisApplication() override;

    const juce::String getApplicationName() override { return "Qel 3 Analysis"; }
    const juce::String getApplicationVersion() override { return "3.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void memoryWarningReceived() override {}

private:
    struct QuitSignals;

    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<Pim::WindowManagerAtoms> windowManagerAtoms;
    std::unique_ptr<MainWindow> mainWindow;
};
} // namespace Zo::Products::Qel3::Analysis

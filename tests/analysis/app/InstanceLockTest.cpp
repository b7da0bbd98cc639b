/*
 * Runs a table of situations around the program's lock file and checks which of three outcomes an
 * InstanceLock reaches in each. A case gets its own scratch folder, prepares the lock path there,
 * and may fork a child process that takes the lock first. The child reports through a pipe, so the
 * InstanceLock is built only once that lock is in place. Afterwards the holder is ended and the
 * permissions are put back, so that no case affects the next.
 */
#include "analysis/app/Qel3AnalysisApplication.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Zo::Products::Qel3::Analysis::InstanceLock;

namespace
{
// Another process that holds the lock on a file until it goes, optionally
// as another user (root only).
struct LockHolder
{
    pid_t pid = -1;

    // A child process is needed because fcntl locks belong to a process: two in the same process
    // never conflict. When the constructor returns, either the lock is taken or pid is -1.
    LockHolder (const juce::File& file, std::optional<uid_t> asUser = {})
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            // Only system calls from here: the parent may have threads.
            ::close (ready[0]);
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
            struct flock lock
            {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            char ok = (fd >= 0 && ::fcntl (fd, F_SETLK, &lock) == 0) ? 1 : 0;
            // The user changes only after the file is open and locked, since mode 0600 would keep
            // the new user out. On Linux setuid also clears the dumpable flag, which leaves the
            // process's /proc entries owned by root; prctl sets it again.
            if (asUser && (::setuid (*asUser) != 0 || ::prctl (PR_SET_DUMPABLE, 1) != 0))
                ok = 0;
            [[maybe_unused]] const auto written = ::write (ready[1], &ok, 1);
            ::pause();
            ::_exit (0);
        }
        ::close (ready[1]);
        char ok = 0;
        // Blocks until the child reports. The parent has closed its own write end, so a child that
        // dies early makes read return 0 instead of waiting forever.
        if (pid < 0 || ::read (ready[0], &ok, 1) != 1 || ok != 1)
            stop();
        ::close (ready[0]);
    }

    ~LockHolder() { stop(); }

    // Can be called twice, as pid is -1 after the first call. The guard matters: kill with -1
    // would signal every process it may reach. Once waitpid returns, the lock is released.
    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        pid = -1;
    }
};

enum class Outcome
{
    held,         // this start runs with the check
    otherRuns,    // this start ends quietly
    startsAnyway, // this start runs and says why the check is off
};

TEST (InstanceLock, OnlyALockOfARunningInstanceOfThisUserEndsAStart)
{
    const bool root = ::getuid() == 0;
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> prepare;
        Outcome expected;
        bool onlyAsRoot = false;
    };
    // Lives outside the loop because the prepare lambdas fill it and the lock must outlast them.
    std::unique_ptr<LockHolder> holder;
    const Case cases[] = {
        { "no file yet", [] (const juce::File&) {}, Outcome::held },
        { "a file left by a crash", [] (const juce::File& f) { f.replaceWithText ("old"); }, Outcome::held },
        { "a folder in its place", [] (const juce::File& f) { f.createDirectory(); }, Outcome::startsAnyway },
        { "a dangling link", [] (const juce::File& f) { f.getSiblingFile ("gone").createSymbolicLink (f, true); }, Outcome::startsAnyway },
        { "a link to a file",
          [] (const juce::File& f) {
              f.getSiblingFile ("elsewhere").replaceWithText ("");
              f.getSiblingFile ("elsewhere").createSymbolicLink (f, true);
          },
          Outcome::startsAnyway },
        { "a file in place of its folder",
          [] (const juce::File& f) {
              // The folder already exists when prepare runs, so it has to go before a plain file
              // can take its name.
              f.getParentDirectory().deleteRecursively();
              f.getParentDirectory().replaceWithText ("");
          },
          Outcome::startsAnyway },
        // Root reads and writes any file and folder: these two only fail
        // for other users.
        { "an unreadable file",
          [] (const juce::File& f) {
              f.replaceWithText ("");
              ::chmod (f.getFullPathName().toRawUTF8(), 0);
          },
          root ? Outcome::held : Outcome::startsAnyway },
        { "a read-only folder", [] (const juce::File& f) { f.getParentDirectory().setReadOnly (true); },
          root ? Outcome::held : Outcome::startsAnyway },
        { "held by a running instance", [&holder] (const juce::File& f) { holder = std::make_unique<LockHolder> (f); }, Outcome::otherRuns },
        { "held by another user's process", [&holder] (const juce::File& f) { holder = std::make_unique<LockHolder> (f, 65534); },
          Outcome::startsAnyway, true },
    };

    for (const auto& c : cases)
    {
        if (c.onlyAsRoot && ! root)
            continue;
        Zo::Testing::ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("config").getChildFile ("Qel 3 Analysis.lock");
        file.getParentDirectory().createDirectory();
        c.prepare (file);
        if (holder != nullptr)
        {
            ASSERT_GT (holder->pid, 0) << c.what << ": the holder could not take the lock";
        }

        {
            // The inner block ends the InstanceLock before the holder is killed and the
            // permissions change.
            InstanceLock lock (file);
            const auto outcome = lock.isHeld() ? Outcome::held : lock.isHeldByAnotherInstance() ? Outcome::otherRuns
                                                                                                : Outcome::startsAnyway;
            EXPECT_EQ (outcome, c.expected) << c.what << ": " << lock.getProblem();
            EXPECT_EQ (lock.getProblem().isNotEmpty(), outcome == Outcome::startsAnyway) << c.what;
            if (outcome == Outcome::startsAnyway)
            {
                EXPECT_TRUE (lock.getProblem().contains (file.getFullPathName())) << c.what << ": " << lock.getProblem();
            }
        }

        holder.reset();
        // A folder left read-only could not be emptied by an ordinary user.
        file.getParentDirectory().setReadOnly (false);
        ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    }
}
} // namespace

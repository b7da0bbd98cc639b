#pragma once

#include <csignal>

#include <sys/resource.h>

namespace Zo::Testing
{
/** Caps the size of every file the process writes for its lifetime, as a
    full disk would: a write past the cap fails with EFBIG (the signal that
    would end the process is ignored meanwhile). Even root cannot write past
    it, so it stands in for a file that cannot be written in full. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ok = getrlimit (RLIMIT_FSIZE, &previous) == 0;
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = bytes;
        ok = ok && setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    /** Whether the cap is in force. */
    bool isActive() const noexcept { return ok; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool ok = false;
};
} // namespace Zo::Testing

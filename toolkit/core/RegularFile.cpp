/*
 * Tells regular files from folders, pipes and devices, and reads whole files with a size limit.
 * isRegularFile judges a path without opening it, whereas readRegularFile opens first and then
 * examines the descriptor, so check and read concern the same file even if the path is replaced in
 * between. Each failure of the read leaves the data empty.
 */
#include "toolkit/core/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zo::Pim
{

bool isRegularFile (const juce::File& file, int64_t maxBytes)
{
    if (file == juce::File())
        return false;
    struct stat info
    {};
    // stat follows links, so a link is judged by its target and a dangling one fails here.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode) && (int64_t) info.st_size <= maxBytes;
}

namespace
{
    // Returns false so that a caller can set the reason and leave in one statement; error may be
    // null.
    bool fail (juce::String* error, const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }

    // Closes the descriptor on every way out of the read, including the early returns.
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };
} // namespace

bool readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& data, juce::String* error)
{
    data.reset();
    if (file == juce::File())
        return fail (error, "no file was named");

    // Non-blocking, so that opening a FIFO returns at once; the descriptor is
    // checked for what it is before anything is read.
    Descriptor d;
    d.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d.fd < 0)
        return fail (error, errno == ENOENT ? "the file does not exist" : "the file cannot be opened");

    struct stat info
    {};
    if (::fstat (d.fd, &info) != 0)
        return fail (error, "the file cannot be read");
    if (S_ISDIR (info.st_mode))
        return fail (error, "it is a folder, not a file");
    if (! S_ISREG (info.st_mode))
        return fail (error, "it is no regular file (a pipe or a device)");
    if ((int64_t) info.st_size > maxBytes)
        return fail (error, "the file is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes) + ", far more than this kind of file holds");

    // Regular files never block, but the flag would stay on the descriptor.
    ::fcntl (d.fd, F_SETFL, ::fcntl (d.fd, F_GETFL) & ~O_NONBLOCK);

    // One byte more than allowed shows a file that grew since fstat.
    const auto capacity = (size_t) info.st_size + 1;
    // A file of 10 bytes gets room for 11. Reading 10 and then the end of the file is success; an
    // eleventh byte means that it grew.
    data.setSize (capacity, false);
    size_t got = 0;
    while (got < capacity)
    {
        const auto n = ::read (d.fd, static_cast<char*> (data.getData()) + got, capacity - got);
        // A signal may interrupt the read before any byte arrives, which is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            data.reset();
            return fail (error, "the file cannot be read");
        }
        if (n == 0)
            break;
        got += (size_t) n;
    }
    if (got == capacity)
    {
        data.reset();
        return fail (error, "the file grew while it was read");
    }
    // Trims the spare byte. A file that shrank since fstat also ends here, with the shorter
    // content.
    data.setSize (got, false);
    return true;
}

} // namespace Zo::Pim

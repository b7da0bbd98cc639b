/*
 * Reads, writes and unpacks a single-file archive: a header, a table of names with offsets and
 * sizes, then the bodies back to back. The first query on a Pak opens the file and parses the
 * table once; the entry streams it hands out then share that one file handle under a lock. Both
 * writers compute the table size before anything else, since each offset depends on it, and fill a
 * temporary file that replaces the target only when complete. Extraction goes through the same
 * reading path, then checks each name and creates its folders level by level.
 */
#include "toolkit/core/Pak.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace Zo::Pim
{

//==============================================================================
class Pak::EntryStream : public juce::InputStream
{
public:
    // Holds a share of the open file, so the stream stays usable after the Pak that made it is
    // gone.
    EntryStream (std::shared_ptr<SharedFile> f, Entry e) : shared (std::move (f)), entry (e) {}

    juce::int64 getTotalLength() override { return entry.size; }
    bool isExhausted() override { return position >= entry.size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // A position outside the entry is pulled to its nearest end, so seeking reports success
        // even then.
        position = std::clamp<juce::int64> (newPosition, 0, entry.size);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        // Cuts the request at the entry's end, so a reader cannot run on into the next body. With
        // size 50 and position 40, a request for 64 bytes becomes 10; a negative request becomes
        // 0.
        const auto wanted = (int) std::min<juce::int64> (std::max (maxBytes, 0), entry.size - position);
        if (wanted <= 0)
            return 0;

        // The file has one read position for all entry streams. The seek and the read must happen
        // under the same lock, or another stream could move the position between them.
        const std::lock_guard<std::mutex> hold (shared->lock);
        if (! shared->stream.setPosition (entry.offset + position))
            return 0;
        const int got = shared->stream.read (destination, wanted);
        // Moves on only by what arrived, so after a short or failed read the next call resumes at
        // the right byte.
        position += std::max (got, 0);
        return std::max (got, 0);
    }

private:
    std::shared_ptr<SharedFile> shared;
    Entry entry;
    juce::int64 position = 0;
};

//==============================================================================
namespace
{
    // A body must lie inside the pack; offset -1 marks an entry without one.
    bool bodyFits (const Pak::Entry& e, int64_t totalLength)
    {
        if (e.offset == -1)
            return true;
        if (e.offset < 0 || e.size < 0)
            return false;
        // A negative length means the source does not know its size, so there is no end to check
        // against.
        if (totalLength < 0)
            return true;
        // Compares by subtraction because offset + size could overflow for a huge declared size.
        // With a length of 100, offset 90 and size 20 fail, as 20 > 10.
        return e.offset <= totalLength && e.size <= totalLength - e.offset;
    }

    int64_t readLittleEndian64 (const unsigned char* p)
    {
        // Starts at the last byte, the most significant one, and shifts it up as the others
        // follow: the bytes 1, 2 and six zeros give 2 * 256 + 1 = 513.
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return (int64_t) v;
    }
} // namespace

Pak::Pak (const juce::File& packFile) : file (packFile) {}

Pak::~Pak() = default;

const Pak::Loaded& Pak::load() const
{
    // Runs on first use, not in the constructor; threads that arrive during the first load wait
    // for it and then see the same result.
    std::call_once (loadOnce, [this] {
        // Set before the open check, so that callers can use shared without a null test even when
        // the file could not be opened.
        loaded.shared = std::make_shared<SharedFile> (file);
        if (! loaded.shared->stream.openedOk())
            return;
        // A file with the wrong start gives version -1, which readIndex rejects, leaving the index
        // empty and indexValid false.
        const auto version = readHeader (loaded.shared->stream);
        loaded.indexValid = readIndex (loaded.shared->stream, loaded.index, version);
    });
    return loaded;
}

bool Pak::isOpen() const
{
    return load().shared->stream.openedOk();
}

std::unique_ptr<juce::InputStream> Pak::createInputStream (const juce::String& name) const
{
    const auto& pack = load();
    if (! pack.shared->stream.openedOk())
        return nullptr;

    const auto found = pack.index.find (name.toStdString());
    // An entry without a body gives null just as an unknown name does; extractToFolder looks at
    // the offset to tell them apart.
    if (found == pack.index.end() || found->second.offset == -1)
        return nullptr;
    return std::make_unique<EntryStream> (pack.shared, found->second);
}

// Returns the version number, or -1 when the file is closed, too short or does not begin with the
// magic bytes.
int32_t Pak::readHeader (juce::FileInputStream& stream)
{
    if (! stream.openedOk() || ! stream.setPosition (0))
        return -1;

    char start[sizeof (magic)] {};
    if (stream.read (start, (int) sizeof (start)) != (int) sizeof (start) || std::memcmp (start, magic, sizeof (magic)) != 0)
        return -1;

    unsigned char version[4] {};
    if (stream.read (version, 4) != 4)
        return -1;
    return (int32_t) juce::ByteOrder::littleEndianInt (version);
}

bool Pak::readIndex (juce::FileInputStream& stream, Index& index, int version)
{
    bool ok = false;
    // Position 10 lies just past the magic bytes and the 4-byte version. Version 3 seeks there
    // itself, after checking the file's length.
    if (version == 2)
        ok = stream.setPosition (10) && readIndexVersion2 (stream, index);
    else if (version == 3)
        ok = readIndexVersion3 (stream, index);

    // A read error on the file rejects the index even if the entries parsed, and a rejected index
    // is emptied so that no lookup can succeed on part of it.
    ok = ok && ! stream.getStatus().failed();
    if (! ok)
        index.clear();
    return ok;
}

namespace
{
    // Reads `count` entries from the stream's position, no further than
    // tableEnd (or the stream's end when tableEnd is -1). A body must start
    // after the entry that names it: bodies follow the table, so a run of
    // zeros (a sparse file's hole, or plain damage) fails at its first entry
    // instead of reading as millions of empty ones. Memory grows only with
    // what was actually read, never with a declared size.
    bool readEntries (juce::InputStream& source, int64_t count, int64_t tableEnd, Pak::Index& index)
    {
        const int64_t totalLength = source.getTotalLength();
        // The limit is checked before each name byte and again after the fixed fields, so an entry
        // that begins inside the table but runs past its end is refused.
        const int64_t limit = tableEnd >= 0 ? tableEnd : totalLength;
        juce::BufferedInputStream stream (source, 65536);

        // Entries gather in a local index that is moved out only at the end; a failure halfway
        // leaves the caller's index as it was.
        Pak::Index read;
        std::string name;
        for (int64_t i = 0; i < count; ++i)
        {
            name.clear();
            for (;;)
            {
                char c = 0;
                if ((limit >= 0 && stream.getPosition() >= limit) || stream.read (&c, 1) != 1)
                    return false;
                if (c == 0)
                    break;
                name.push_back (c);
            }

            // After the name and its zero byte come the offset and the size, 8 bytes each.
            unsigned char fields[16] {};
            if (stream.read (fields, 16) != 16 || (limit >= 0 && stream.getPosition() > limit))
                return false;
            Pak::Entry e { readLittleEndian64 (fields), readLittleEndian64 (fields + 8) };
            if (! bodyFits (e, totalLength) || (e.offset != -1 && e.offset < stream.getPosition()))
                return false;
            // With a known table end the rule is stricter than the one above: a body may not begin
            // even inside the entries that are still to be read.
            if (tableEnd >= 0 && e.offset != -1 && e.offset < tableEnd)
                return false;
            // If a name occurs twice, the later entry replaces the earlier one.
            read[name] = e;
        }

        index = std::move (read);
        return true;
    }
} // namespace

bool Pak::readIndexVersion3 (juce::FileInputStream& stream, Index& index)
{
    const int64_t totalLength = stream.getTotalLength();
    if (totalLength < headerSizeVersion3 || ! stream.setPosition (10))
        return false;

    unsigned char counts[16] {};
    if (stream.read (counts, 16) != 16)
        return false;
    // Both numbers come from the file and are checked before use. The count is tested by division,
    // since count * entryOverhead could overflow: a table of 44 bytes has room for at most 2
    // entries of 17 bytes or more.
    const int64_t count = readLittleEndian64 (counts);
    const int64_t tableSize = readLittleEndian64 (counts + 8);

    // Each entry takes at least its overhead, and the table lies in the file.
    if (count < 0 || tableSize < 0 || tableSize > totalLength - headerSizeVersion3 || count > tableSize / entryOverhead)
        return false;

    return readEntries (stream, count, headerSizeVersion3 + tableSize, index);
}

bool Pak::readIndexVersion2 (juce::InputStream& stream, Index& index)
{
    const int64_t totalLength = stream.getTotalLength();

    unsigned char countBytes[4] {};
    if (stream.read (countBytes, 4) != 4)
        return false;
    // This version stores a 32-bit count and no table size, so the bytes left in the file bound
    // the count and readEntries gets -1 as table end.
    const auto count = (int32_t) juce::ByteOrder::littleEndianInt (countBytes);
    if (count < 0)
        return false;
    if (totalLength >= 0 && count > (totalLength - stream.getPosition()) / entryOverhead)
        return false;

    return readEntries (stream, count, -1, index);
}

//==============================================================================
bool Pak::createFromFolder (const juce::File& folder, const juce::File& packFile)
{
    double progress = 0.0;
    return createFromFolderWithProgress (folder, packFile, progress);
}

bool Pak::createFromFolderWithProgress (const juce::File& folder, const juce::File& packFile, double& progress,
                                        juce::String* whyNot)
{
    progress = 0.0;
    // Returns false so that an exit can give its reason and its result in one statement; the
    // reason is dropped when the caller passed no string.
    const auto fail = [whyNot] (const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };

    struct Item
    {
        juce::File file;
        std::string name;
        int64_t size;
        juce::Time modified;
    };

    // A lambda, so that each of its early returns still passes the line that sets progress to 1.0.
    const auto writePack = [&]() -> bool {
        if (! folder.isDirectory())
            return fail (folder.getFullPathName() + " is not a folder");

        std::vector<Item> items;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto& f = entry.getFile();
            // Names are stored relative to the folder and with forward slashes, the separator
            // writeEntryBelow splits on.
            auto name = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/').toStdString();
            items.push_back ({ f, std::move (name), f.getSize(), f.getLastModificationTime() });
        }

        // A fixed order makes the same folder give the same pack.
        std::sort (items.begin(), items.end(), [] (const Item& a, const Item& b) {
            // Names that differ only in case compare equal here, and std::sort does not keep the
            // order of equals, so their bytes decide: "A.wav" comes before "a.wav".
            const auto byCase = juce::String::fromUTF8 (a.name.c_str()).compareIgnoreCase (juce::String::fromUTF8 (b.name.c_str()));
            return byCase != 0 ? byCase < 0 : a.name < b.name;
        });

        // Needed before the first entry is written, because bodies start after the whole table.
        // Names of 5 and 7 bytes take 22 and 24 bytes with the zero byte and two numbers, so the
        // first body lies 46 bytes after the header.
        int64_t tableSize = 0;
        for (const auto& item : items)
            tableSize += (int64_t) item.name.size() + entryOverhead;

        if (! packFile.getParentDirectory().createDirectory())
            return fail ("could not create the folder " + packFile.getParentDirectory().getFullPathName());

        // Written beside the target and moved over it only when complete,
        // hidden and under another extension, so that no one listing the
        // folder's packs (the measurement list) ever takes a partial one.
        const auto partial = packFile.getParentDirectory().getNonexistentChildFile (
            "." + packFile.getFileName() + "_temp", ".part", false);
        // Deletes the partial file when it goes out of scope, which covers each failing return
        // below.
        juce::TemporaryFile temporary (packFile, partial);
        {
            // The inner block closes the output before the file is moved.
            juce::FileOutputStream out (temporary.getFile(), 16384);
            if (! out.openedOk())
                return fail ("could not write " + temporary.getFile().getFullPathName());

            out.write (magic, sizeof (magic));
            out.writeInt (3);
            out.writeInt64 ((juce::int64) items.size());
            out.writeInt64 (tableSize);

            // Bodies follow in table order without gaps, so each offset is the previous one plus
            // the previous size. The loop that copies the files must keep this order.
            int64_t offset = headerSizeVersion3 + tableSize;
            for (const auto& item : items)
            {
                out.write (item.name.c_str(), item.name.size() + 1);
                out.writeInt64 (offset);
                out.writeInt64 (item.size);
                offset += item.size;
            }

            for (size_t i = 0; i < items.size(); ++i)
            {
                const auto& item = items[i];
                juce::FileInputStream in (item.file);
                if (! in.openedOk())
                    return fail ("could not read " + item.file.getFullPathName());

                // The table already holds this size: a file that changed
                // since it was listed would leave the offsets wrong.
                if (out.writeFromInputStream (in, item.size) != item.size || ! in.isExhausted()
                    || item.file.getSize() != item.size || item.file.getLastModificationTime() != item.modified)
                    return fail (item.file.getFullPathName() + " could not be read whole or changed while packing");

                // Four files give 0, 0.25, 0.5 and 0.75; the final 1.0 is set after writePack
                // returns.
                progress = (double) i / (double) items.size();
            }

            // Up to 16384 bytes may still sit in the buffer, and an error in writing them shows in
            // the status only after the flush.
            out.flush();
            if (out.getStatus().failed())
                return fail ("could not write " + temporary.getFile().getFullPathName() + ": "
                             + out.getStatus().getErrorMessage());
        }
        return temporary.overwriteTargetFileWithTemporary()
               || fail ("could not replace " + packFile.getFullPathName());
    };

    const bool ok = writePack();
    progress = 1.0;
    return ok;
}

bool Pak::createFromEntries (std::vector<MemoryEntry> entries, const juce::File& packFile, juce::String* whyNot,
                             const std::function<void (double)>& onProgress)
{
    // The callback may be empty. It gets 0.0 at the start and 1.0 at the end, on failure too.
    const auto report = [&onProgress] (double share) {
        if (onProgress)
            onProgress (share);
    };
    const auto fail = [whyNot, &report] (const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        report (1.0);
        return false;
    };
    const auto systemError = [] (int error) { return juce::String (juce::CharPointer_UTF8 (std::strerror (error))); };

    report (0.0);
    // The order createFromFolder gives the same names, so that both write
    // the same bytes.
    std::sort (entries.begin(), entries.end(), [] (const MemoryEntry& a, const MemoryEntry& b) {
        const auto byCase = juce::String::fromUTF8 (a.name.c_str()).compareIgnoreCase (juce::String::fromUTF8 (b.name.c_str()));
        return byCase != 0 ? byCase < 0 : a.name < b.name;
    });

    int64_t tableSize = 0, bodySize = 0;
    for (const auto& entry : entries)
    {
        // entry.size() must equal the bytes of data plus the borrowed ones, since the offsets are
        // built from it and those two are what gets written as the body.
        tableSize += (int64_t) entry.name.size() + entryOverhead;
        bodySize += (int64_t) entry.size();
    }

    const auto parent = packFile.getParentDirectory();
    if (const auto created = parent.createDirectory(); created.failed())
        return fail ("could not create the folder " + parent.getFullPathName() + ": " + created.getErrorMessage());

    const auto partial = parent.getNonexistentChildFile ("." + packFile.getFileName() + "_temp", ".part", false);
    juce::TemporaryFile temporary (packFile, partial);
    const auto whereWritten = temporary.getFile().getFullPathName();
    const int64_t total = headerSizeVersion3 + tableSize + bodySize;
    {
        // Written through the system's own calls: a write it cuts short (a
        // full disk, a size limit) is retried, so that the error that stops
        // it is the one reported.
        const int fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail ("could not create " + whereWritten + ": " + systemError (errno));
        // Returns 0 or the error number. A short write continues with the rest: if 4 of 10 bytes
        // were taken, the next round offers 6. A write that takes nothing without an error counts
        // as EIO, or the loop would not end.
        const auto writeAll = [fd] (const void* data, size_t size) -> int {
            auto* bytes = static_cast<const char*> (data);
            while (size > 0)
            {
                const auto n = ::write (fd, bytes, size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n < 0 ? errno : EIO;
                bytes += n;
                size -= (size_t) n;
            }
            return 0;
        };

        // The header and table are built in memory and go out as one block. The stream writes its
        // integers in little-endian order, as readLittleEndian64 expects.
        juce::MemoryOutputStream head;
        head.write (magic, sizeof (magic));
        head.writeInt (3);
        head.writeInt64 ((juce::int64) entries.size());
        head.writeInt64 (tableSize);
        int64_t offset = headerSizeVersion3 + tableSize;
        for (const auto& entry : entries)
        {
            head.write (entry.name.c_str(), entry.name.size() + 1);
            head.writeInt64 (offset);
            head.writeInt64 ((juce::int64) entry.size());
            offset += (int64_t) entry.size();
        }

        int error = writeAll (head.getData(), head.getDataSize());
        int64_t written = (int64_t) head.getDataSize();
        // Stops at the first error, which is the one reported.
        for (size_t i = 0; i < entries.size() && error == 0; ++i)
        {
            const auto& entry = entries[i];
            error = writeAll (entry.data.getData(), entry.data.getSize());
            // A body can have two parts: the entry's own data, then memory that belongs to the
            // caller and must stay valid during this call.
            if (error == 0 && entry.borrowed != nullptr)
                error = writeAll (entry.borrowed, entry.borrowedSize);
            written += (int64_t) entry.size();
            // The last share is the sync and the move.
            report (0.95 * (double) written / (double) total);
        }
        // The one sync of the whole file: it is on disk before it replaces
        // an earlier one.
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;
        // Closes even after an error, but keeps the earlier error number. A failing close counts
        // as well, since some file systems report a failed write only then.
        if (::close (fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            return fail ("could not write " + whereWritten + ": " + systemError (error));
    }
    // Cleared so that a value left by an earlier call is not given as the reason for a failed
    // move.
    errno = 0;
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("could not move " + whereWritten + " to " + packFile.getFullPathName()
                     + (errno != 0 ? ": " + systemError (errno) : juce::String()));
    report (1.0);
    return true;
}

//==============================================================================
bool Pak::isSafeEntryName (const std::string& name)
{
    // Refuses names that would not be relative: a leading slash of either kind, or a drive prefix
    // such as "c:".
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    if (! juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()))
        return false;

    size_t start = 0;
    while (start <= name.size())
    {
        // Splits at both kinds of slash and compares whole parts, so "a/../b" is refused while
        // "a..b" passes.
        const auto end = std::min (name.find_first_of ("/\\", start), name.size());
        const auto part = name.substr (start, end - start);
        if (part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

namespace
{
    // Owns one descriptor and closes it when replaced or destroyed; -1 means it holds none.
    struct FileHandle
    {
        int fd = -1;
        ~FileHandle() { reset (-1); }
        void reset (int newFd)
        {
            if (fd >= 0)
                ::close (fd);
            fd = newFd;
        }
    };

    // Returns false on the first real error; interrupted calls are repeated and short writes
    // continued. A size of 0 succeeds at once.
    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t) written;
        }
        return true;
    }

    // Writes one entry below the folder, walking down one level at a time
    // through open folder handles: each level costs the same however deep it
    // lies (asking every level about all its parents cost the square of the
    // depth), and a level that is a symbolic link is refused, not followed,
    // so nothing is written outside the folder.
    bool writeEntryBelow (const juce::File& folder, const std::string& name, juce::InputStream& in, int64_t size)
    {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= name.size();)
        {
            const auto end = std::min (name.find ('/', start), name.size());
            auto part = name.substr (start, end - start);
            // Empty and "." parts are dropped, so "a//./b.wav" gives "a" and "b.wav". A name made
            // only of such parts leaves nothing to write and fails.
            if (! part.empty() && part != ".")
                parts.push_back (std::move (part));
            start = end + 1;
        }
        if (parts.empty())
            return false;

        FileHandle dir;
        // The folder must exist by now. It may itself be a symbolic link; only the levels below it
        // refuse links.
        dir.reset (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0)
            return false;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
        {
            // An existing level is fine, as entries often share folders. Whether it really is a
            // folder is settled by the open that follows.
            if (::mkdirat (dir.fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            const int next = ::openat (dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return false;
            // Closes the parent only after the child was opened relative to it.
            dir.reset (next);
        }

        // A file or link of that name is replaced; a folder is not.
        const auto& leaf = parts.back();
        struct stat existing
        {};
        // Looks at the name itself, not at what a link points to, and unlinkat likewise removes
        // the link and leaves its target alone.
        if (::fstatat (dir.fd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            if (S_ISDIR (existing.st_mode) || ::unlinkat (dir.fd, leaf.c_str(), 0) != 0)
                return false;

        FileHandle out;
        // With O_EXCL the open fails if something has appeared under this name since the removal.
        out.reset (::openat (dir.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.fd < 0)
            return false;

        std::vector<char> buffer (65536);
        int64_t remaining = size;
        while (remaining > 0)
        {
            // Asks for at most what remains, so the cast to int holds for large entries. A stream
            // that ends before size bytes is a failure, while a size of 0 leaves an empty file.
            const int got = in.read (buffer.data(), (int) std::min<int64_t> (remaining, (int64_t) buffer.size()));
            if (got <= 0 || ! writeAll (out.fd, buffer.data(), (size_t) got))
                return false;
            remaining -= got;
        }
        // Taken out of the handle first, so the destructor does not close it a second time and the
        // result of close can be returned.
        const int fd = out.fd;
        out.fd = -1;
        return ::close (fd) == 0;
    }
} // namespace

bool Pak::extractToFolder (const juce::File& packFile, const juce::File& folder, double& progress,
                           juce::StringArray* problems)
{
    progress = 0.0;
    bool ok = true;
    const auto note = [problems] (const juce::String& problem) {
        if (problems != nullptr)
            problems->add (problem);
    };

    const Pak pak (packFile);
    if (! pak.isOpen())
    {
        note (packFile.getFullPathName() + (packFile.exists() ? " could not be opened" : " does not exist"));
        ok = false;
    }
    else if (! pak.hasValidIndex())
    {
        note (packFile.getFullPathName() + " is not a pack");
        ok = false;
    }
    else if (const auto declared = [&pak] {
                 // Bodies of an honest pack lie side by side; entries that share
                 // bytes would let a small pack expand without bound.
                 uint64_t total = 0;
                 // Negative sizes, possible on entries without a body, count as 0. Three entries
                 // of 400 bytes over the same bytes of a 1000-byte pack add up to 1200 and are
                 // refused before anything is written.
                 for (const auto& [name, entry] : pak.getIndex())
                     total += (uint64_t) std::max<int64_t> (0, entry.size);
                 return total;
             }();
             declared > (uint64_t) std::max<juce::int64> (0, packFile.getSize()))
    {
        note (packFile.getFullPathName() + " is not a pack: its entries would expand beyond its own size");
        ok = false;
    }
    else
    {
        const auto count = (double) pak.getIndex().size();
        for (const auto& [name, entry] : pak.getIndex())
        {
            // The bindings are captured under their own names because C++17 does not let a lambda
            // capture structured bindings directly.
            const auto written = [&, &name = name, &entry = entry] {
                if (! isSafeEntryName (name) || ! folder.createDirectory())
                    return false;
                auto stream = pak.createInputStream (juce::String::fromUTF8 (name.c_str(), (int) name.size()));
                // An entry without a body has no stream and counts as done, with no file created;
                // for any other entry a missing stream is a failure.
                if (stream == nullptr)
                    return entry.offset == -1;

                return writeEntryBelow (folder, name, *stream, entry.size);
            }();

            if (! written)
                note ("entry " + juce::String::fromUTF8 (name.c_str(), (int) name.size()) + " could not be written"
                      + (isSafeEntryName (name) ? juce::String() : juce::String (" (it would land outside the folder)")));
            // One failed entry makes the result false, but the remaining ones are still written.
            ok = ok && written;
            progress += 1.0 / count;
        }
    }

    // Set outright, since repeated additions of 1 / count may miss 1.0 and the early failures add
    // nothing.
    progress = 1.0;
    return ok;
}

} // namespace Zo::Pim

#include "toolkit/core/Pak.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Zo::Pim
{

//==============================================================================
class Pak::EntryStream : public juce::InputStream
{
public:
    EntryStream (std::shared_ptr<SharedFile> f, Entry e) : shared (std::move (f)), entry (e) {}

    juce::int64 getTotalLength() override { return entry.size; }
    bool isExhausted() override { return position >= entry.size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::clamp<juce::int64> (newPosition, 0, entry.size);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto wanted = (int) std::min<juce::int64> (std::max (maxBytes, 0), entry.size - position);
        if (wanted <= 0)
            return 0;

        const std::lock_guard<std::mutex> hold (shared->lock);
        if (! shared->stream.setPosition (entry.offset + position))
            return 0;
        const int got = shared->stream.read (destination, wanted);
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
        if (totalLength < 0)
            return true;
        return e.offset <= totalLength && e.size <= totalLength - e.offset;
    }

    int64_t readLittleEndian64 (const unsigned char* p)
    {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return (int64_t) v;
    }
} // namespace

Pak::Pak (const juce::File& packFile)
    : file (packFile), shared (std::make_shared<SharedFile> (packFile))
{
    if (! shared->stream.openedOk())
        return;

    const auto version = readHeader (shared->stream);
    indexValid = readIndex (shared->stream, index, version);
}

Pak::~Pak() = default;

bool Pak::isOpen() const
{
    return shared->stream.openedOk();
}

std::unique_ptr<juce::InputStream> Pak::createInputStream (const juce::String& name) const
{
    if (! isOpen())
        return nullptr;

    const auto found = index.find (name.toStdString());
    if (found == index.end() || found->second.offset == -1)
        return nullptr;
    return std::make_unique<EntryStream> (shared, found->second);
}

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
    if (version == 2)
        ok = stream.setPosition (10) && readIndexVersion2 (stream, index);
    else if (version == 3)
        ok = readIndexVersion3 (stream, index);

    ok = ok && ! stream.getStatus().failed();
    if (! ok)
        index.clear();
    return ok;
}

bool Pak::readIndexVersion3 (juce::FileInputStream& stream, Index& index)
{
    const int64_t totalLength = stream.getTotalLength();
    if (totalLength < headerSizeVersion3 || ! stream.setPosition (10))
        return false;

    unsigned char counts[16] {};
    if (stream.read (counts, 16) != 16)
        return false;
    const int64_t count = readLittleEndian64 (counts);
    const int64_t tableSize = readLittleEndian64 (counts + 8);

    // Each entry takes at least its overhead, and the table lies in the file.
    if (count < 0 || tableSize < 0 || tableSize > totalLength - headerSizeVersion3 || count > tableSize / entryOverhead
        || tableSize > std::numeric_limits<int>::max())
        return false;

    std::vector<unsigned char> table ((size_t) tableSize);
    if (tableSize > 0 && stream.read (table.data(), (int) tableSize) != (int) tableSize)
        return false;

    Index read;
    size_t at = 0;
    for (int64_t i = 0; i < count; ++i)
    {
        const auto* start = table.data() + at;
        const auto* end = table.data() + table.size();
        const auto* zero = std::find (start, end, (unsigned char) 0);
        if (zero == end || (size_t) (end - zero) < (size_t) entryOverhead)
            return false;

        Entry e { readLittleEndian64 (zero + 1), readLittleEndian64 (zero + 9) };
        if (! bodyFits (e, totalLength))
            return false;
        read[std::string (start, zero)] = e;
        at = (size_t) (zero - table.data()) + (size_t) entryOverhead;
    }

    index = std::move (read);
    return true;
}

bool Pak::readIndexVersion2 (juce::InputStream& stream, Index& index)
{
    const int64_t totalLength = stream.getTotalLength();

    unsigned char countBytes[4] {};
    if (stream.read (countBytes, 4) != 4)
        return false;
    const auto count = (int32_t) juce::ByteOrder::littleEndianInt (countBytes);
    if (count < 0)
        return false;
    if (totalLength >= 0 && count > (totalLength - stream.getPosition()) / entryOverhead)
        return false;

    Index read;
    std::string name;
    for (int32_t i = 0; i < count; ++i)
    {
        name.clear();
        for (;;)
        {
            char c = 0;
            if (stream.read (&c, 1) != 1)
                return false;
            if (c == 0)
                break;
            name.push_back (c);
        }

        unsigned char fields[16] {};
        if (stream.read (fields, 16) != 16)
            return false;
        Entry e { readLittleEndian64 (fields), readLittleEndian64 (fields + 8) };
        if (! bodyFits (e, totalLength))
            return false;
        read[name] = e;
    }

    index = std::move (read);
    return true;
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

    const auto writePack = [&]() -> bool {
        if (! folder.isDirectory())
            return fail (folder.getFullPathName() + " is not a folder");

        std::vector<Item> items;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto& f = entry.getFile();
            auto name = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/').toStdString();
            items.push_back ({ f, std::move (name), f.getSize(), f.getLastModificationTime() });
        }

        // A fixed order makes the same folder give the same pack.
        std::sort (items.begin(), items.end(), [] (const Item& a, const Item& b) {
            const auto byCase = juce::String::fromUTF8 (a.name.c_str()).compareIgnoreCase (juce::String::fromUTF8 (b.name.c_str()));
            return byCase != 0 ? byCase < 0 : a.name < b.name;
        });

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
        juce::TemporaryFile temporary (packFile, partial);
        {
            juce::FileOutputStream out (temporary.getFile(), 16384);
            if (! out.openedOk())
                return fail ("could not write " + temporary.getFile().getFullPathName());

            out.write (magic, sizeof (magic));
            out.writeInt (3);
            out.writeInt64 ((juce::int64) items.size());
            out.writeInt64 (tableSize);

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

                progress = (double) i / (double) items.size();
            }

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

//==============================================================================
bool Pak::isSafeEntryName (const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    if (! juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()))
        return false;

    size_t start = 0;
    while (start <= name.size())
    {
        const auto end = std::min (name.find_first_of ("/\\", start), name.size());
        const auto part = name.substr (start, end - start);
        if (part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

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
    else
    {
        const auto count = (double) pak.index.size();
        for (const auto& [name, entry] : pak.index)
        {
            const auto written = [&, &name = name, &entry = entry] {
                if (! isSafeEntryName (name))
                    return false;
                auto stream = pak.createInputStream (juce::String::fromUTF8 (name.c_str(), (int) name.size()));
                if (stream == nullptr)
                    return entry.offset == -1;

                const auto target = folder.getChildFile (juce::String::fromUTF8 (name.c_str(), (int) name.size()));
                if (! target.isAChildOf (folder))
                    return false;
                // A link inside the folder could lead the write elsewhere.
                for (auto dir = target.getParentDirectory(); dir != folder && dir.isAChildOf (folder); dir = dir.getParentDirectory())
                    if (dir.isSymbolicLink())
                        return false;

                if (! target.getParentDirectory().createDirectory() || target.isDirectory())
                    return false;
                if (target.existsAsFile() || target.isSymbolicLink())
                    if (! target.deleteFile())
                        return false;

                juce::FileOutputStream out (target);
                if (! out.openedOk())
                    return false;
                const auto copied = out.writeFromInputStream (*stream, entry.size);
                out.flush();
                return copied == entry.size && ! out.getStatus().failed();
            }();

            if (! written)
                note ("entry " + juce::String::fromUTF8 (name.c_str(), (int) name.size()) + " could not be written"
                      + (isSafeEntryName (name) ? juce::String() : juce::String (" (it would land outside the folder)")));
            ok = ok && written;
            progress += 1.0 / count;
        }
    }

    progress = 1.0;
    return ok;
}

} // namespace Zo::Pim

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/RegularFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Zo::Pim
{

/** A resource pack: one file holding a folder tree as named entries, and its
    reader, writer and extractor.

    Layout (little-endian): "RUDIDE", int32 version 3, int64 entry count,
    int64 table size, the table of {UTF-8 name, zero byte, int64 absolute
    offset, int64 size}, then the bodies in table order. Version 2 (int32
    count at offset 10, table straight after) is read too.

    Every count, offset and size read from a pack is checked against the
    pack's length: a truncated or crafted pack gives an empty index or null
    streams, never an oversized allocation or a read past its end; the table
    is read as far as its bytes go, never reserved at its declared size. A
    path that is not a regular file (a FIFO, a device, a folder, a dangling
    link) opens as no pack, without being opened at all.

    The file is opened and its table read when the pack is first asked
    anything, not when it is made: a plug-in instance names its pack when it
    is created but reads from it only when its editor opens. The first
    question may come from any thread; the pack is immutable from then on.
    Its entry streams share one file
    stream under a lock, so any thread may read any entry stream at any time;
    one entry stream itself is used by one thread at a time. The streams keep
    the file open by themselves and may outlive the pack. */
class Pak : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Pak>;

    struct Entry
    {
        int64_t offset = 0;
        int64_t size = 0;
    };

    /** Entry name (UTF-8 bytes, compared exactly) to its body. */
    using Index = std::unordered_map<std::string, Entry>;

    static constexpr char magic[6] = { 'R', 'U', 'D', 'I', 'D', 'E' };
    static constexpr int64_t headerSizeVersion3 = 26;
    static constexpr int64_t headerSizeVersion2 = 14;
    /** Bytes of a table entry besides its name: the zero byte and two int64. */
    static constexpr int64_t entryOverhead = 17;

    explicit Pak (const juce::File& packFile);
    ~Pak() override;

    /** The pack file opened. */
    bool isOpen() const;

    /** The file opened and its header and entry table were read in full;
        false for a missing, foreign, truncated or inconsistent pack. */
    bool hasValidIndex() const { return load().indexValid; }

    const Index& getIndex() const { return load().index; }
    const juce::File& getFile() const noexcept { return file; }

    /** A stream over exactly the entry's bytes, or null when the pack is not
        open, has no entry of that name (case-sensitive) or the entry's
        offset is -1. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) const;

    /** The version following the magic, or -1 for a stream that failed,
        cannot be positioned at 0, or does not start with the magic. */
    static int32_t readHeader (juce::FileInputStream& stream);

    /** Reads the entry table of the given version into the index; false
        (with an empty index) for other versions and for damaged tables. */
    static bool readIndex (juce::FileInputStream& stream, Index& index, int version);
    static bool readIndexVersion3 (juce::FileInputStream& stream, Index& index);

    /** Reads a version-2 table (int32 count, then the entries) from the
        stream's current position. Bodies are checked against the stream's
        total length when it has one. */
    static bool readIndexVersion2 (juce::InputStream& stream, Index& index);

    /** Writes a version-3 pack of every regular, non-hidden file under the
        folder, in order of their relative paths. The pack appears only when
        complete: on failure (a file unreadable, or changed while packing, or
        a failed write) any earlier pack file is left as it was and false is
        returned, with the reason in whyNot when given. progress ends at 1 in
        every case. While it is written the pack is a hidden ".part" file
        beside the target, which no listing of packs includes. */
    static bool createFromFolder (const juce::File& folder, const juce::File& packFile);

    /** One entry of a pack put together in memory: `data`, then the
        borrowed bytes when given. Borrowed bytes are written from where they
        are, not copied: the caller keeps them alive and unchanged until
        createFromEntries returns (a recording's samples behind its header). */
    struct MemoryEntry
    {
        std::string name; // a relative path with '/' between folders
        juce::MemoryBlock data;
        const void* borrowed = nullptr;
        size_t borrowedSize = 0;

        size_t size() const noexcept { return data.getSize() + (borrowed != nullptr ? borrowedSize : 0); }
    };

    /** The pack createFromFolder would write for a folder holding these
        entries as files, byte for byte, written straight from memory: one
        file written and synced once, then moved over the target. The same
        guarantees: on failure any earlier pack is left as it was and false
        is returned with the reason (what, where and the system's error) in
        whyNot when given. onProgress, when given, is called on this thread
        with the share written so far, from 0 to 1. */
    static bool createFromEntries (std::vector<MemoryEntry> entries, const juce::File& packFile, juce::String* whyNot = nullptr,
                                   const std::function<void (double)>& onProgress = {});
    static bool createFromFolderWithProgress (const juce::File& folder, const juce::File& packFile, double& progress,
                                              juce::String* whyNot = nullptr);

    /** Writes every entry into the folder, replacing files of the same name.
        Names that would land outside the folder (absolute, drive-prefixed,
        with a ".." part, or through a symbolic link) are refused. Returns
        false when the pack could not be read or any entry was refused or
        could not be written, each problem then added to problems when given
        (a pack that is missing or no pack, an entry that was not written);
        progress ends at 1 in every case. */
    static bool extractToFolder (const juce::File& packFile, const juce::File& folder, double& progress,
                                 juce::StringArray* problems = nullptr);

    /** Whether folder/name stays inside folder. */
    static bool isSafeEntryName (const std::string& name);

private:
    struct SharedFile
    {
        // Only a regular file is opened: opening a FIFO would block for ever.
        explicit SharedFile (const juce::File& f) : stream (isRegularFile (f) ? f : juce::File()) {}
        std::mutex lock;
        juce::FileInputStream stream;
    };
    class EntryStream;

    struct Loaded
    {
        std::shared_ptr<SharedFile> shared;
        Index index;
        bool indexValid = false;
    };
    /** Opens the file and reads the table, once. */
    const Loaded& load() const;

    juce::File file;
    mutable std::once_flag loadOnce;
    mutable Loaded loaded;

    JUCE_DECLARE_NON_COPYABLE (Pak)
};

} // namespace Zo::Pim

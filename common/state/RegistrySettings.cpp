/*
 * Keeps named settings in plain text files of "name=value" lines, one file per maker and product,
 * under a machine or a user folder. Reads go through readLines each time, so nothing is cached and
 * a change made to the file elsewhere is seen by the next call. Writes read all lines, change the
 * one concerned and write the whole file back, with comments and blank lines kept in place. Binary
 * values share the format as text with a prefix, which the string readers refuse. An unusable
 * maker, product or root yields an empty path, on which reads fail and writes do nothing.
 */
#include "common/state/RegistrySettings.h"
#include "common/state/UserConfigFolder.h"

#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/RegularFile.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <optional>

namespace Zo::Products::Qel3::Common
{

namespace
{

    // The variable is used only when it holds an absolute path; an unset, empty or relative one
    // means "/etc".
    juce::File machineFolder()
    {
        if (const char* env = std::getenv (RegistrySettings::machineFolderVariable); env != nullptr && env[0] == '/')
            return juce::File (juce::CharPointer_UTF8 (env));
        return juce::File ("/etc");
    }

    struct Line
    {
        juce::String name, value; // an empty name marks a comment or blank line kept as it was
        // Written back only for a line without a name. A named line is rebuilt, so " gain = 3" is
        // written as "gain=3".
        juce::String raw;
    };

    // A file that cannot be read gives no lines, the same as an empty one.
    std::vector<Line> readLines (const juce::File& file)
    {
        std::vector<Line> lines;
        juce::StringArray raw;
        // Only a regular file of a sane size (a FIFO would block the caller
        // for ever), and only valid UTF-8.
        if (juce::String text; Zo::Pim::readBoundedTextFile (file, maxSettingsFileBytes, text))
            raw.addLines (text);
        for (const auto& text : raw)
        {
            Line line { {}, {}, text };
            const auto trimmed = text.trimStart();
            if (trimmed.isNotEmpty() && ! trimmed.startsWithChar ('#') && trimmed.containsChar ('='))
            {
                // The first "=" divides the line, so "path=a=b" has the value "a=b". A line such
                // as "=x" gets an empty name and is kept as raw text.
                line.name = trimmed.upToFirstOccurrenceOf ("=", false, false).trim();
                line.value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim();
            }
            lines.push_back (line);
        }
        // readLines turns a final line end into one empty line.
        while (! lines.empty() && lines.back().name.isEmpty() && lines.back().raw.isEmpty())
            lines.pop_back();
        return lines;
    }

    constexpr const char* binaryPrefix = "hex:";
    // The view this process itself uses, taken from its pointer size.
    constexpr int ownViewBits = sizeof (void*) == 8 ? 64 : 32;

    // The bytes of a value written by writeBinary; false for any other text.
    bool parseBinary (const juce::String& value, juce::MemoryBlock& bytes)
    {
        if (! value.startsWith (binaryPrefix))
            return false;
        const auto body = value.substring ((int) std::strlen (binaryPrefix));
        bytes.reset();
        // The prefix alone is a valid value of zero bytes.
        if (body.isEmpty())
            return true;
        for (const auto& pair : juce::StringArray::fromTokens (body, ",", ""))
        {
            // One bad pair refuses the whole value: "0a,ff" gives the bytes 10 and 255, while
            // "a,ff" and "0a,,ff" fail. bytes may then hold the pairs read so far.
            if (pair.length() != 2 || ! pair.containsOnly ("0123456789abcdefABCDEF"))
                return false;
            const auto byte = (uint8_t) pair.getHexValue32();
            bytes.append (&byte, 1);
        }
        return true;
    }

    // The first line with the name wins, matched with its exact case. No result means the name is
    // absent, which differs from a present but empty value.
    std::optional<juce::String> findValue (const std::string& path, const std::string& name)
    {
        if (path.empty())
            return std::nullopt;
        for (const auto& line : readLines (juce::File (path)))
            if (line.name.isNotEmpty() && line.name == juce::String (name))
                return line.value;
        return std::nullopt;
    }

    bool readStringAt (const std::string& path, const std::string& name, std::string& out)
    {
        const auto value = findValue (path, name);
        juce::MemoryBlock bytes;
        // A value that parses as binary is not handed out as a string. Text that merely starts
        // with the prefix, such as "hex:zz", does not parse and is read as a string.
        if (! value.has_value() || parseBinary (*value, bytes))
            return false;
        const auto text = value->toStdString();
        if (text.size() > RegistrySettings::maxValueBytes)
            return false;
        out = text;
        return true;
    }

    bool writeLines (const juce::File& file, const std::vector<Line>& lines)
    {
        juce::String text;
        // Each line gets a line end, the last included; readLines drops empty lines at the end, so
        // repeated writes do not make the file grow.
        for (const auto& line : lines)
            text << (line.name.isEmpty() ? line.raw : line.name + "=" + line.value) << "\n";
        return file.getParentDirectory().createDirectory() && file.replaceWithText (text, false, false, "\n");
    }

} // namespace

RegistrySettings::RegistrySettings (const std::string& productName, const std::string& makerName)
    : RegistrySettings (0, productName, makerName)
{
}

// The names are stored unchecked; getFilePathOfView checks them whenever a path is needed.
RegistrySettings::RegistrySettings (int rootIndex, const std::string& productName, const std::string& makerName)
    : root (rootIndex), product (productName), maker (makerName)
{
}

std::string RegistrySettings::getFilePath() const
{
    return getFilePathOfView (ownViewBits);
}

std::string RegistrySettings::getFilePathOfView (int bits) const
{
    // Key names must stay single path components, whatever the caller passes.
    auto isPlainName = [] (const std::string& s) {
        return ! s.empty() && s != "." && s != ".." && s.find ('/') == std::string::npos;
    };
    if ((root != 0 && root != 1) || ! isPlainName (product) || ! isPlainName (maker))
        return {};
    auto base = root == 0 ? machineFolder() : getUserConfigFolder();
    // The extra folder stands for whichever view is not the process's own. In a 64-bit process
    // with root 0 and the default folder, maker "M" and product "P" give "/etc/M/P.properties",
    // and the 32-bit view "/etc/WOW6432Node/M/P.properties".
    if (bits != ownViewBits)
        base = base.getChildFile ("WOW6432Node");
    return base.getChildFile (juce::String (maker)).getChildFile (juce::String (product) + ".properties").getFullPathName().toStdString();
}

bool RegistrySettings::readString (const std::string& name, std::string& out) const
{
    return readStringAt (getFilePath(), name, out);
}

bool RegistrySettings::readStringFrom32BitView (const std::string& name, std::string& out) const
{
    return readStringAt (getFilePathOfView (32), name, out);
}

bool RegistrySettings::readStringFrom64BitView (const std::string& name, std::string& out) const
{
    return readStringAt (getFilePathOfView (64), name, out);
}

bool RegistrySettings::readBinary (const std::string& name, void* out, size_t& size) const
{
    const auto value = findValue (getFilePath(), name);
    juce::MemoryBlock bytes;
    if (! value.has_value() || ! parseBinary (*value, bytes))
        return false;
    const auto capacity = size;
    // size goes in as the room in out and comes back as the bytes needed, even when the copy is
    // refused. A null out thus asks for the size: "hex:01,02,03" returns false with size 3. If the
    // value is absent or not binary, size is left alone.
    size = bytes.getSize();
    if (out == nullptr || capacity < bytes.getSize())
        return false;
    // An empty block may have no data pointer, which memcpy must not be given.
    if (bytes.getSize() > 0)
        std::memcpy (out, bytes.getData(), bytes.getSize());
    return true;
}

void RegistrySettings::writeBinary (const std::string& name, const void* bytes, size_t size) const
{
    // Null with a size of 0 is allowed and stores the bare prefix.
    if (bytes == nullptr && size > 0)
        return;
    juce::StringArray pairs;
    // Reading the bytes as unsigned keeps 255 as "ff", and the padding makes 10 "0a", since
    // parseBinary takes only two-digit pairs.
    for (size_t i = 0; i < size; ++i)
        pairs.add (juce::String::toHexString ((int) static_cast<const uint8_t*> (bytes)[i]).paddedLeft ('0', 2));
    writeValue (name, (binaryPrefix + pairs.joinIntoString (",")).toStdString());
}

bool RegistrySettings::readInt (const std::string& name, int32_t& out) const
{
    std::string text;
    // The longest int32, "-2147483648", has 11 characters. out is left alone on each failure.
    if (! readString (name, text) || text.empty() || text.size() > 11)
        return false;
    size_t start = text[0] == '-' ? 1 : 0;
    // Catches a lone "-", which the digit loop would let through.
    if (start == text.size())
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // With digits only and at most 11 characters, stoll cannot throw; "99999999999" still fits a
    // long long and is refused by the range test.
    const long long value = std::stoll (text);
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = (int32_t) value;
    return true;
}

void RegistrySettings::writeInt (const std::string& name, int32_t value) const
{
    writeValue (name, std::to_string (value));
}

void RegistrySettings::writeValue (const std::string& name, const std::string& text) const
{
    const auto path = getFilePath();
    const juce::String key (name), value (text);
    // These characters would break the line format: "=" would end the name early, "#" could turn
    // the line into a comment, and a line break would start another line. A value may hold "=", as
    // only the first one divides.
    if (path.empty() || key.trim().isEmpty() || key.containsAnyOf ("=\r\n#") || value.containsAnyOf ("\r\n"))
        return;
    auto lines = readLines (juce::File (path));
    bool replaced = false;
    for (auto& line : lines)
        if (line.name == key.trim())
        {
            // Only the first match is changed, the same one findValue reads.
            line.value = value.trim();
            replaced = true;
            break;
        }
    if (! replaced)
        lines.push_back ({ key.trim(), value.trim(), {} });
    writeLines (juce::File (path), lines);
}

void RegistrySettings::deleteValue (const std::string& name) const
{
    const auto path = getFilePath();
    if (path.empty() || ! juce::File (path).existsAsFile())
        return;
    auto lines = readLines (juce::File (path));
    const auto before = lines.size();
    // Removes each line of that name, so that a second one does not come to light once the first
    // is gone.
    lines.erase (std::remove_if (lines.begin(), lines.end(),
                                 [&] (const Line& l) { return l.name.isNotEmpty() && l.name == juce::String (name); }),
                 lines.end());
    // The file is left untouched when the name was not in it.
    if (lines.size() != before)
        writeLines (juce::File (path), lines);
}

std::vector<std::string> RegistrySettings::listValues() const
{
    std::vector<std::string> names;
    const auto path = getFilePath();
    if (path.empty())
        return names;
    // Names come in file order, binary values included, and a name on two lines is listed twice.
    for (const auto& line : readLines (juce::File (path)))
        if (line.name.isNotEmpty())
            names.push_back (line.name.toStdString());
    return names;
}

} // namespace Zo::Products::Qel3::Common

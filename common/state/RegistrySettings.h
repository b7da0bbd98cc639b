#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zo::Products::Qel3::Common
{

/** The product's machine-wide (or per-user) string values, such as where the
    resource pack was installed.

    Values live in a plain "name=value" text file, one value per line, blank
    lines and lines starting with '#' ignored:

        root 0 (machine):  /etc/<maker>/<product>.properties
        root 1 (user):     $XDG_CONFIG_HOME/<maker>/<product>.properties
                           ($XDG_CONFIG_HOME defaults to ~/.config)

    The environment variable QEL3_MACHINE_SETTINGS_DIR, when set to an
    absolute folder, takes the place of /etc (tests use it).

    Values are typed as in a registry export: a string as its text, an int
    as its decimal digits, bytes as "hex:" followed by two-digit bytes
    separated by commas ("hex:0a,ff"). Each reader takes only its own type,
    and a string of more than 511 bytes reads as absent.

    The registry's two views have a file each. This process's own view (the
    64-bit view on a 64-bit system) is the file above; the other view is the
    same path under a "WOW6432Node" folder beside the maker's folder, as the
    registry keeps 32-bit programs' keys under SOFTWARE\WOW6432Node.

    The file is read anew for every call. Message thread only. */
class RegistrySettings
{
public:
    RegistrySettings (const std::string& product, const std::string& maker);
    RegistrySettings (int root, const std::string& product, const std::string& maker);

    /** True with out set when the value exists and fits; otherwise false and
        out unchanged. */
    bool readString (const std::string& name, std::string& out) const;

    /** As readString, from the 32-bit or the 64-bit view whatever this
        process's own view is. */
    bool readStringFrom32BitView (const std::string& name, std::string& out) const;
    bool readStringFrom64BitView (const std::string& name, std::string& out) const;

    /** Bytes stored by writeBinary. True, with the bytes in out and size set
        to their count, only when the value is bytes and size (the capacity of
        out) holds them; when it does not, or out is null, size is set to the
        count needed and false is returned. Any other value, or none: false,
        size and out unchanged. */
    bool readBinary (const std::string& name, void* out, size_t& size) const;
    void writeBinary (const std::string& name, const void* bytes, size_t size) const;

    /** True with out set only when the value is a whole decimal int32
        (what writeInt stores); otherwise false and out unchanged. */
    bool readInt (const std::string& name, int32_t& out) const;
    void writeInt (const std::string& name, int32_t value) const;

    /** Stores the value, creating the file and its folder when missing. Names
        or values holding a line break or '=' in the name cannot be stored and
        are ignored. */
    void writeValue (const std::string& name, const std::string& text) const;
    void deleteValue (const std::string& name) const;

    /** The value names in file order; empty when the file cannot be read. */
    std::vector<std::string> listValues() const;

    /** The file the values are read from; empty for an unknown root. */
    std::string getFilePath() const;
    /** The file of the 32-bit or the 64-bit view. */
    std::string getFilePathOfView (int bits) const;

    static constexpr size_t maxValueBytes = 511;
    static constexpr const char* machineFolderVariable = "QEL3_MACHINE_SETTINGS_DIR";

private:
    int root = 0;
    std::string product, maker;
};

} // namespace Zo::Products::Qel3::Common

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

    Reads keep a registry reader's contract: only strings, and a value of
    more than 511 bytes reads as absent. The file is read anew for every call.
    Message thread only. */
class RegistrySettings
{
public:
    RegistrySettings(const std::string& product, const std::string& maker);
    RegistrySettings(int root, const std::string& product, const std::string& maker);

    /** True with out set when the value exists and fits; otherwise false and
        out unchanged. */
    bool readString(const std::string& name, std::string& out) const;

    /** This platform has one view of the values; both read as readString. */
    bool readStringFrom32BitView(const std::string& name, std::string& out) const { return readString(name, out); }
    bool readStringFrom64BitView(const std::string& name, std::string& out) const { return readString(name, out); }

    /** True with out set only when the value is a whole decimal int32
        (what writeInt stores); otherwise false and out unchanged. */
    bool readInt(const std::string& name, int32_t& out) const;
    void writeInt(const std::string& name, int32_t value) const;

    /** Stores the value, creating the file and its folder when missing. Names
        or values holding a line break or '=' in the name cannot be stored and
        are ignored. */
    void writeValue(const std::string& name, const std::string& text) const;
    void deleteValue(const std::string& name) const;

    /** The value names in file order; empty when the file cannot be read. */
    std::vector<std::string> listValues() const;

    /** The file the values are read from; empty for an unknown root. */
    std::string getFilePath() const;

    static constexpr size_t maxValueBytes = 511;
    static constexpr const char* machineFolderVariable = "QEL3_MACHINE_SETTINGS_DIR";

private:
    int root = 0;
    std::string product, maker;
};

} // namespace Zo::Products::Qel3::Common

#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace Zo::Facewright
{

/** What outlives a single document of the designer: the preferences file,
    the recently opened documents, the 24 swatch colours of the colour
    selectors and the clipboard of copied widgets. One per process, made by
    the first getInstance and deleted with JUCE's shut-down objects, which
    saves the swatches. Message thread, but for the creation lock. */
class CommonData : public juce::DeletedAtShutdown
{
public:
    /** The instance, made on the first call. A call made while the instance
        is being made (from inside its own construction) gets null. */
    static CommonData* getInstance();

    ~CommonData() override;

    /** The preferences; callers use its user settings file, which broadcasts
        a change message after every change. */
    juce::ApplicationProperties& getProperties() noexcept { return properties; }
    juce::PropertiesFile* getUserSettings() { return properties.getUserSettings(); }

    /** Moves the file to the front of the recent documents (at most 10,
        compared by exact path) and writes the list to the preferences file
        at once. */
    void addRecentDocument (const juce::File& file);
    juce::RecentlyOpenedFilesList& getRecentDocuments() noexcept { return *recentDocuments; }

    /** Shared by every colour selector the designer opens; saved at shut-down. */
    juce::Array<juce::Colour>& getSwatchColours() noexcept { return swatchColours; }
    void loadSwatchColours();
    void saveSwatchColours();

    /** Keeps deep copies of the trees, in order. */
    void setClipboard (const juce::Array<juce::ValueTree>& trees);
    /** The kept trees themselves: a paste must copy them again. */
    juce::Array<juce::ValueTree> getClipboard() const { return clipboard; }

    /** The preferences file: "Preferences.options" in "Zovia Audio/Facewright"
        of the user's application data; on Linux under $XDG_CONFIG_HOME
        (~/.config), beside the products' settings. */
    static juce::PropertiesFile::Options getPreferencesOptions();

    static constexpr int numSwatches = 24;
    static const juce::uint32 defaultSwatches[numSwatches];
    static constexpr const char* recentDocumentsKey = "recentDocuments";
    static constexpr const char* swatchColourKey = "swatchColour";
    /** "Pak 1" .. "Pak 4": the resource locations of the canvases and the
        test window. */
    static juce::String packSettingKey (int number) { return "Pak " + juce::String (number); }
    static constexpr int numPackSettings = 4;

private:
    CommonData();

    juce::ApplicationProperties properties;
    juce::Array<juce::Colour> swatchColours;
    std::unique_ptr<juce::RecentlyOpenedFilesList> recentDocuments;
    juce::Array<juce::ValueTree> clipboard;

    JUCE_DECLARE_NON_COPYABLE (CommonData)
};

} // namespace Zo::Facewright

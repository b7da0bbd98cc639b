/*
 * Keeps the designer's shared data in one object and ties it to the preferences file. The first
 * getInstance builds it: the file is checked and opened, then the recent documents and swatches
 * are read from it. Recent documents are written on each addition, swatches only in the
 * destructor, while the clipboard stays in memory.
 */
#include "designer/CommonData.h"

#include "common/state/ProductFolders.h"
#include "toolkit/core/BoundedXml.h"

namespace Zo::Facewright
{
namespace
{
    juce::CriticalSection& creationLock()
    {
        // Built on first use, so the lock is ready even for a call made during static
        // initialisation.
        static juce::CriticalSection lock;
        return lock;
    }
    CommonData* instance = nullptr;
    bool creating = false;

    // Recent documents, swatches and pack folders: a few kilobytes.
    constexpr juce::int64 maxPreferencesBytes = 1024 * 1024;
} // namespace

const juce::uint32 CommonData::defaultSwatches[numSwatches] = {
    0xff0000ff,
    0xff808080,
    0xff008000,
    0xffff0000,
    0xffffff00,
    0xfff0f8ff,
    0xfffaebd7,
    0xff00ffff,
    0xff7fffd4,
    0xfff0ffff,
    0xfff5f5dc,
    0xffffe4c4,
    0xffffebcd,
    0xff8a2be2,
    0xffa52a2a,
    0xffdeb887,
    0xff5f9ea0,
    0xff7fff00,
    0xffd2691e,
    0xffff7f50,
    0xff6495ed,
    0xfffff8dc,
    0xffdc143c,
    0xff00ffff,
};

CommonData* CommonData::getInstance()
{
    const juce::ScopedLock sl (creationLock());
    // The lock is re-entrant, so a nested call from the constructor passes it; `creating` then
    // makes that call return null instead of building a second object. Other threads wait until
    // the object is complete.
    if (instance == nullptr && ! creating)
    {
        creating = true;
        instance = new CommonData();
        creating = false;
    }
    return instance;
}

juce::PropertiesFile::Options CommonData::getPreferencesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Preferences";
    options.filenameSuffix = ".options";
#if JUCE_LINUX || JUCE_BSD
    // JUCE would put a visible "Zovia Audio" folder into the home folder; an
    // absolute folder name keeps the file with the products' settings.
    options.folderName = Zo::Products::Qel3::Common::getUserConfigFolder()
                             .getChildFile ("Zovia Audio")
                             .getChildFile ("Facewright")
                             .getFullPathName();
#else
    options.folderName = "Zovia Audio/Facewright";
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Each change restarts this delay, so a burst of changes is written once, three seconds after
    // the last.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

CommonData::CommonData()
{
    auto options = getPreferencesOptions();
    if (! Zo::Pim::preparePropertiesFile (options.getDefaultFile(), maxPreferencesBytes))
    {
        // Something that is no file stands in its place: the preferences start
        // from their defaults and are not saved.
        options.doNotSave = true;
        // The fresh UUID names a folder that does not exist, so nothing is loaded from the blocked
        // place.
        options.folderName = options.getDefaultFile().getParentDirectory().getChildFile (juce::Uuid().toString()).getFullPathName();
    }
    properties.setStorageParameters (options);
    recentDocuments = std::make_unique<juce::RecentlyOpenedFilesList>();
    recentDocuments->setMaxNumberOfItems (10);

    auto* settings = properties.getUserSettings();
    recentDocuments->restoreFromString (settings->getValue (recentDocumentsKey));
    // Dropped when the list is loaded, not when an entry is later used.
    recentDocuments->removeNonExistentFiles();
    loadSwatchColours();
}

CommonData::~CommonData()
{
    // The swatches go into the settings before closeFiles, which writes pending changes and
    // releases the file.
    saveSwatchColours();
    {
        const juce::ScopedLock sl (creationLock());
        if (instance == this)
            instance = nullptr;
    }
    clipboard.clear();
    recentDocuments.reset();
    swatchColours.clear();
    properties.closeFiles();
}

void CommonData::addRecentDocument (const juce::File& file)
{
    recentDocuments->addFile (file);
    auto* settings = properties.getUserSettings();
    settings->setValue (recentDocumentsKey, recentDocuments->toString());
    settings->saveIfNeeded();
}

void CommonData::loadSwatchColours()
{
    // Cleared first, so loading again does not lengthen the list. With no stored value, entry 2
    // takes 0xff008000 through the text "ff008000" and back. The alpha digits matter: "ff0000"
    // reads as 0x00ff0000, which is fully transparent.
    swatchColours.clear();
    auto* settings = properties.getUserSettings();
    for (int i = 0; i < numSwatches; ++i)
    {
        const auto text = settings->getValue (swatchColourKey + juce::String (i),
                                              juce::Colour (defaultSwatches[i]).toString());
        // Only hexadecimal digits count, so "#FF0000FF" reads as ff0000ff.
        swatchColours.add (juce::Colour ((juce::uint32) text.getHexValue32()));
    }
}

void CommonData::saveSwatchColours()
{
    auto* settings = properties.getUserSettings();
    for (int i = 0; i < swatchColours.size(); ++i)
        settings->setValue (swatchColourKey + juce::String (i), swatchColours[i].toString());
}

void CommonData::setClipboard (const juce::Array<juce::ValueTree>& trees)
{
    clipboard.clear();
    // A ValueTree is a handle to shared nodes; without the copy, later edits to a copied widget
    // would change the clipboard too.
    for (const auto& tree : trees)
        clipboard.add (tree.createCopy());
}

} // namespace Zo::Facewright

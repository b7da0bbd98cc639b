#include "common/state/ProductFolders.h"

#include "common/state/RegistrySettings.h"

#include <dirent.h>
#include <dlfcn.h>

#include <string>
#include <string_view>

#ifndef QEL_INSTALL_DATA_DIR
    #define QEL_INSTALL_DATA_DIR "/usr/local/share"
#endif

namespace Zo::Products::Qel3::Common
{

namespace
{
    constexpr const char* makerName = "Zovia Audio";
    constexpr const char* productKey = "Qel3";
} // namespace

juce::File getProductDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (makerName)
        .getChildFile ("Qel System 3");
}

namespace
{
    // For the once-per-process folders: finding the documents folder reads
    // the user's folder settings file, which every plug-in instance's
    // creation would otherwise pay for once per folder.
    const juce::File& productDocumentsFolderOnce()
    {
        static const juce::File folder = getProductDocumentsFolder();
        return folder;
    }
} // namespace

juce::File getAnalysisResultsFolder()
{
    static const juce::File folder = ensureDirectoryExists (productDocumentsFolderOnce().getChildFile ("AnalysisResults"));
    return folder;
}

juce::File getLegacyAnalysisResultsFolder()
{
    static const juce::File folder = productDocumentsFolderOnce().getChildFile ("AnaylsisResults");
    return folder;
}

juce::File getCorrectionPresetsFolder()
{
    static const juce::File folder = ensureDirectoryExists (productDocumentsFolderOnce().getChildFile ("CorrectionPresets"));
    return folder;
}

juce::File getProductInstallFolder()
{
    return juce::File (QEL_INSTALL_DATA_DIR).getChildFile (makerName).getChildFile ("Qel System 3");
}

juce::File ensureDirectoryExists (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

namespace
{
    // The shared object or program that holds this code: the plug-in's .so
    // inside a host, the program itself otherwise.
    juce::File ownBinary()
    {
        Dl_info info {};
        if (::dladdr (reinterpret_cast<const void*> (&ownBinary), &info) == 0 || info.dli_fname == nullptr)
            return {};
        const juce::String path (juce::CharPointer_UTF8 (info.dli_fname));
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    // "ResPath", when it is set to an absolute path. Only an absolute path
    // names a place; anything else would depend on the working folder of
    // whoever started the process.
    juce::File resourcePathSetting()
    {
        std::string path;
        if (! RegistrySettings (0, productKey, makerName).readString ("ResPath", path) || path.empty())
            return {};
        const juce::String text (juce::CharPointer_UTF8 (path.c_str()));
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }

    std::vector<juce::File> candidatesAfter (const juce::File& setting)
    {
        std::vector<juce::File> places;
        if (setting != juce::File())
            places.push_back (setting);

        if (const auto binary = ownBinary(); binary != juce::File())
        {
            const auto beside = getPackFolderBeside (binary);
            places.push_back (beside.getChildFile ("Qel3"));
            places.push_back (beside.getChildFile ("Qel3.pak"));
        }

        const auto install = getProductInstallFolder();
        places.push_back (install.getChildFile ("Qel3"));
        places.push_back (install.getChildFile ("Qel3.pak"));
        return places;
    }
} // namespace

juce::File getPackFolderBeside (const juce::File& binary)
{
    // A VST3 bundle keeps its binary in Contents/<architecture>-linux and
    // its data in Contents/Resources.
    const auto folder = binary.getParentDirectory();
    const auto contents = folder.getParentDirectory();
    if (folder.getFileName().endsWith ("-linux") && contents.getFileName() == "Contents"
        && contents.getParentDirectory().getFileExtension().equalsIgnoreCase (".vst3"))
        return contents.getChildFile ("Resources");
    return folder;
}

std::vector<juce::File> getResourcePackCandidates()
{
    return candidatesAfter (resourcePathSetting());
}

juce::File findResourcePackFile()
{
    // "ResPath" is taken as it is, pack file or folder, whatever its name.
    // The settings file is read once for both.
    const auto setting = resourcePathSetting();
    for (const auto& place : candidatesAfter (setting))
    {
        if (place == setting ? place.exists() : place.getFileExtension() == ".pak" ? place.existsAsFile()
                                                                                   : place.isDirectory())
            return place;
    }
    return getProductInstallFolder().getChildFile ("Qel3.pak");
}

juce::File getResourcePathSettingsFile()
{
    return juce::File (juce::CharPointer_UTF8 (RegistrySettings (0, productKey, makerName).getFilePath().c_str()));
}

juce::File getResourcePackFile()
{
    static const juce::File pack = findResourcePackFile();
    return pack;
}

juce::String getUserManualPath()
{
    std::string path;
    if (RegistrySettings (0, productKey, makerName).readString ("UserManualPath", path))
        return juce::String (juce::CharPointer_UTF8 (path.c_str()));
    return {};
}

juce::File measurementFileIn (const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name.contains (".."))
        return {};
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return {};
    // Joined as text: getChildFile would take a name starting with '~' for
    // a path of its own, outside the folder.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name + "." + measurementFileExtension);
}

bool isNamedMeasurementFile (const juce::File& file)
{
    // A name JUCE could not decode comes back as other bytes, naming no file.
    const auto named = measurementFileIn (file.getParentDirectory(), file.getFileNameWithoutExtension());
    return named == file && file.getFileExtension() == juce::String (".") + measurementFileExtension && named.exists();
}

namespace
{
    // Whether the folder holds an entry that a listing could keep: not
    // hidden, its name ending exactly in the extension. Read with readdir
    // alone, which is all a plug-in instance pays at creation when there is
    // no measurement yet; a folder without one is not listed at all.
    bool holdsMeasurementNames (const juce::File& folder)
    {
        auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
        if (dir == nullptr)
            return false;
        const auto suffix = std::string (".") + measurementFileExtension;
        bool found = false;
        while (const auto* entry = ::readdir (dir))
        {
            const std::string_view name (entry->d_name);
            if (name.size() > suffix.size() && name.front() != '.' && name.substr (name.size() - suffix.size()) == suffix)
            {
                found = true;
                break;
            }
        }
        ::closedir (dir);
        return found;
    }
} // namespace

std::vector<juce::File> listMeasurementFiles()
{
    // Hidden files are never measurements: a writer's temporary file, or one
    // left behind by a crash, must not become the plug-in's choice.
    const auto pattern = juce::String ("*.") + measurementFileExtension;
    const auto kinds = juce::File::findFiles | juce::File::ignoreHiddenFiles;
    juce::Array<juce::File> found;
    const auto legacy = getLegacyAnalysisResultsFolder();
    if (legacy.isDirectory() && holdsMeasurementNames (legacy))
        found.addArray (legacy.findChildFiles (kinds, false, pattern));
    if (const auto results = getAnalysisResultsFolder(); holdsMeasurementNames (results))
        found.addArray (results.findChildFiles (kinds, false, pattern));

    // The full paths decide the order, so the results folder ("AnalysisResults")
    // comes before the legacy one ("AnaylsisResults").
    std::vector<juce::File> files;
    for (const auto& f : found)
        if (isNamedMeasurementFile (f))
            files.push_back (f);
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0;
    });
    return files;
}

} // namespace Zo::Products::Qel3::Common

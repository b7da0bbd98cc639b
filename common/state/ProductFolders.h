#pragma once

#include "common/state/UserConfigFolder.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Zo::Products::Qel3::Common
{

/** Where both products keep and find their files.

    Folders marked "once per process" are computed (and, where stated,
    created) by their first caller, on any thread, and never again: a folder
    deleted while the process runs is not created a second time. */

/** user documents / "Zovia Audio" / "Qel System 3"; at each call. */
juce::File getProductDocumentsFolder();

/** The measurement files: product documents / "AnalysisResults"; created at
    the first call; once per process. */
juce::File getAnalysisResultsFolder();

/** Measurement files of earlier versions: product documents /
    "AnaylsisResults" (sic); read and cleaned, never created; once per process. */
juce::File getLegacyAnalysisResultsFolder();

/** The target-curve files: product documents / "CorrectionPresets"; created
    at the first call; once per process. */
juce::File getCorrectionPresetsFolder();

/** <install prefix>/share / "Zovia Audio" / "Qel System 3"; at each call. */
juce::File getProductInstallFolder();

/** The folder after creating it when it does not exist. */
juce::File ensureDirectoryExists (const juce::File& folder);

/** The places the resource pack is looked for, in this order: "ResPath"
    (when it is an absolute path); beside the binary this code runs in, so
    that a copied plug-in finds its own pack (in a VST3 bundle its
    "Contents/Resources", else the binary's folder), first a "Qel3" folder,
    then "Qel3.pak"; last the install folder's "Qel3" folder and
    "Qel3.pak". */
std::vector<juce::File> getResourcePackCandidates();

/** Where a binary keeps a pack of its own: a VST3 bundle's
    "Contents/Resources" for a binary in its "Contents/<arch>-linux", else the
    binary's folder. */
juce::File getPackFolderBeside (const juce::File& binary);

/** The first of getResourcePackCandidates that exists; else the install
    folder's "Qel3.pak", whether or not that exists. */
juce::File findResourcePackFile();

/** The settings file in which "ResPath" is read. */
juce::File getResourcePathSettingsFile();

/** `findResourcePackFile`, once per process. */
juce::File getResourcePackFile();

/** "UserManualPath", or empty when absent. */
juce::String getUserManualPath();

/** Every "*.qel3a" file of the results folder, then of the legacy folder, each
    folder in natural, case-insensitive order ("Room 9" before "Room 10"). A
    name present in both folders is listed twice. */
std::vector<juce::File> listMeasurementFiles();

/** The one rule by which measurement names are both listed and looked up.
    A name is usable when it is not empty, holds no path separator, no ".."
    and no control character; its file is "<name>.qel3a" (that exact case)
    directly inside the folder, whatever the name starts with. An empty File
    for an unusable name. */
juce::File measurementFileIn (const juce::File& folder, const juce::String& name);

/** Whether a file found in a folder is one `measurementFileIn` gives for its
    own name: false for "Room.QEL3A", a bare ".qel3a", a name with a
    backslash or a file name that is not valid UTF-8. */
bool isNamedMeasurementFile (const juce::File& file);

/** The extension of measurement files, without the dot. */
inline constexpr const char* measurementFileExtension = "qel3a";

} // namespace Zo::Products::Qel3::Common

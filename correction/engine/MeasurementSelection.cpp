#include "correction/engine/MeasurementSelection.h"

#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace CorrectionIds = Common::State::CorrectionIds;

bool isAcceptableMeasurementName (const juce::String& name)
{
    return Common::measurementFileIn (Common::getAnalysisResultsFolder(), name) != juce::File();
}

juce::File findMeasurementFile (const juce::String& name)
{
    if (! isAcceptableMeasurementName (name))
        return {};
    const auto current = Common::measurementFileIn (Common::getAnalysisResultsFolder(), name);
    if (current.existsAsFile())
        return current;
    return Common::measurementFileIn (Common::getLegacyAnalysisResultsFolder(), name);
}

bool loadSelectedMeasurement (Common::State::Node& correctionNode, juce::String* whyNot)
{
    const auto fail = [whyNot] (const juce::String& reason) {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };

    const auto name = correctionNode.getProperty (CorrectionIds::Measurement).toString();
    const auto file = findMeasurementFile (name);
    if (file == juce::File())
        return fail ("\"" + name + "\" cannot name a measurement file");
    if (! file.existsAsFile())
    {
        // A folder of that name in the results folder is passed over for the
        // legacy folder's file; say so rather than that nothing is there.
        const auto inResults = Common::getAnalysisResultsFolder().getChildFile (file.getFileName());
        if (inResults.isDirectory())
            return fail (inResults.getFullPathName() + " is a folder");
        return fail (file.getFullPathName() + (file.isDirectory() ? " is a folder" : " does not exist"));
    }
    if (file.getSize() == 0)
        return fail (file.getFullPathName() + " is empty");
    const auto record = Common::State::loadMeasurementFile (file, false, {});
    if (record == nullptr)
        return fail (file.getFullPathName() + " is not a measurement file, or is damaged");
    record->storeSpectrum (correctionNode, CorrectionIds::MeasurementFFT, -1);
    correctionNode.setProperty (CorrectionIds::CorrectionSpeaker, Common::State::formatSpeakerId (record->speakerId));
    return true;
}

namespace
{
    // Whether listMeasurementFiles would list a file of this name, found
    // without listing the folders: every instance a host creates asks, and
    // the stored measurement is nearly always there.
    bool wouldBeListed (const juce::String& name)
    {
        if (name.startsWithChar ('.')) // hidden, never listed
            return false;
        for (const auto& folder : { Common::getAnalysisResultsFolder(), Common::getLegacyAnalysisResultsFolder() })
        {
            // A folder that cannot be read lists nothing, whatever it holds.
            const auto file = Common::measurementFileIn (folder, name);
            if (Common::isNamedMeasurementFile (file) && ! file.isDirectory() && folder.hasReadAccess())
                return true;
        }
        return false;
    }
} // namespace

bool selectStartupMeasurement (Common::State::Node& correctionNode)
{
    const auto current = correctionNode.getProperty (CorrectionIds::Measurement).toString();
    if (wouldBeListed (current))
        return false;
    const auto files = Common::listMeasurementFiles();
    if (files.empty())
        return false;
    for (const auto& file : files)
        if (file.getFileNameWithoutExtension() == current)
            return false;
    // The first that loads: one empty, cut or otherwise broken file sorting
    // first would otherwise leave the correction off.
    for (const auto& file : files)
        if (Common::State::loadMeasurementFile (file, false, {}) != nullptr)
        {
            correctionNode.setProperty (CorrectionIds::Measurement, file.getFileNameWithoutExtension());
            return true;
        }
    return false;
}

} // namespace Zo::Products::Qel3::Correction::Engine

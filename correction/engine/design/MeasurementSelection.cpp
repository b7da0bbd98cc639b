/*
 * Turns the measurement name held in the correction node into a file on disk, and copies that
 * file's spectrum and speaker id into the node. Choosing and loading are separate steps:
 * selectStartupMeasurement writes only the name, and loadSelectedMeasurement later reads it back
 * from the same property.
 */
#include "correction/engine/design/MeasurementSelection.h"

#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace CorrectionIds = Common::State::CorrectionIds;

// The name becomes part of a path, so separators and ".." are refused to keep the lookup directly
// inside the results folders; "a..b" is refused too.
bool isAcceptableMeasurementName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.contains ("..");
}

juce::File findMeasurementFile (const juce::String& name)
{
    if (! isAcceptableMeasurementName (name))
        return {};
    const auto fileName = name + "." + Common::measurementFileExtension;
    const auto current = Common::getAnalysisResultsFolder().getChildFile (fileName);
    if (current.existsAsFile())
        return current;
    // Returned without an existence check, so callers must test the file themselves.
    return Common::getLegacyAnalysisResultsFolder().getChildFile (fileName);
}

bool loadSelectedMeasurement (Common::State::Node& correctionNode)
{
    const auto file = findMeasurementFile (correctionNode.getProperty (CorrectionIds::Measurement).toString());
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    const auto record = Common::State::loadMeasurementFile (file, false, {});
    if (record == nullptr)
        return false;
    // The node is first written here, so a failed load leaves its earlier spectrum and speaker in
    // place.
    record->storeSpectrum (correctionNode, CorrectionIds::MeasurementFFT, -1);
    correctionNode.setProperty (CorrectionIds::CorrectionSpeaker, Common::State::formatSpeakerId (record->speakerId));
    return true;
}

bool selectStartupMeasurement (Common::State::Node& correctionNode)
{
    const auto files = Common::listMeasurementFiles();
    if (files.empty())
        return false;
    const auto current = correctionNode.getProperty (CorrectionIds::Measurement).toString();
    // A name that still has a file is kept; false then means nothing changed, not an error.
    for (const auto& file : files)
        if (file.getFileNameWithoutExtension() == current)
            return false;
    correctionNode.setProperty (CorrectionIds::Measurement, files.front().getFileNameWithoutExtension());
    return true;
}

} // namespace Zo::Products::Qel3::Correction::Engine

#pragma once

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Common::State
{

/** One speaker model a measurement can be made for: its id, stored in
    measurement files and in the correction node, and the path of its
    picture inside the resource pack. */
struct MonitorModel
{
    juce::Uuid id;
    juce::String imagePath;
};

/** The 33 models, in catalogue order; built once on first use and never
    changed afterwards, so any thread may read it. Row 0 is the default. */
const std::vector<MonitorModel>& getMonitorModelCatalogue();

/** The default model's id as text (the form `formatSpeakerId` writes). */
juce::var defaultMonitorModelId();

/** Every row's id as text, in row order. */
juce::Array<juce::var> monitorModelIds();

/** Every row's image path without its extension, folders kept
    ("Images/Monitor_Models/Ostra_MTM"), in row order. */
juce::StringArray monitorModelImages();

/** The row with this id, or the default row when none matches, so that a
    picture can always be shown. */
const MonitorModel& findMonitorModel (const juce::Uuid& id);

/** The 0-based row of this id, or -1. */
int monitorModelIndex (const juce::Uuid& id);

/** The one text form of a speaker id used in measurement files and in the
    state schemas: 32 upper-case hexadecimal digits, no dashes.
    (juce::Uuid::toString writes lower case, which readers of the file format
    do not accept as the same id.) */
juce::String formatSpeakerId (const juce::Uuid& id);

/** Reads a speaker id written as 32 hexadecimal digits (either case, dashes
    allowed); the null id when the text is not exactly 16 bytes of hex. */
juce::Uuid parseSpeakerId (const juce::String& text);

} // namespace Zo::Products::Qel3::Common::State

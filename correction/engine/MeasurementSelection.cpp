#include "correction/engine/MeasurementSelection.h"

#include "common/state/CorrectionIds.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace Keys = Common::State::CorrectionIds;

MeasurementSelection::MeasurementSelection (Loader loader)
    : load (std::move (loader))
{
}

void MeasurementSelection::measurementChanged (Common::State::Node& node)
{
    // Putting the previous name back changes `Measurement` again.
    if (restoringName)
        return;

    const auto name = node.getProperty (Keys::Measurement).toString();
    if (name.isEmpty() || name == loadedName)
        return;

    auto loaded = load != nullptr ? load (name) : std::nullopt;
    if (loaded.has_value() && loaded->spectra != nullptr)
    {
        loadedName = name;
        node.setProperty (Keys::MeasurementFFT, juce::var (loaded->spectra.get()));
        node.setProperty (Keys::CorrectionSpeaker, loaded->speakerId);
        return;
    }

    const juce::ScopedValueSetter<bool> guard (restoringName, true);
    node.setProperty (Keys::Measurement, loadedName);
}

} // namespace Zo::Products::Qel3::Correction::Engine

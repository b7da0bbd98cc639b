#pragma once

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"

#include <functional>
#include <optional>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Keeps the correction node's `Measurement` (the name) and `MeasurementFFT`
    (the spectra) a consistent pair: a name is shown only over its own data.

    `measurementChanged` is the body of the binding on `Measurement`: it
    loads the named measurement and stores its spectra and speaker id; when
    the load fails, the spectra stay as they were and the name goes back to
    the one they were loaded from (empty when none has loaded yet), so the
    user never sees a new name over the old room. Message thread only. */
class MeasurementSelection
{
public:
    struct Loaded
    {
        Common::State::RefCountedAudioBuffer::Ptr spectra;  // two channels
        juce::String speakerId;                             // as the schema stores it
    };

    /** Reads the measurement of that name; nothing when it is missing,
        unreadable or of the wrong form. */
    using Loader = std::function<std::optional<Loaded> (const juce::String& name)>;

    explicit MeasurementSelection (Loader loader);

    void measurementChanged (Common::State::Node& correctionNode);

    /** The name whose spectra are in the node; empty before the first load. */
    const juce::String& getLoadedName() const noexcept { return loadedName; }

private:
    Loader load;
    juce::String loadedName;
    bool restoringName = false;
};

} // namespace Zo::Products::Qel3::Correction::Engine

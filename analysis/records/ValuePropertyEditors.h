#pragma once

#include "analysis/records/PropertyEditors.h"
#include "common/state/UpdateFunction.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace Zo::Products::Qel3::Common::State
{
/** "AudioBuffer": "LOAD WAV", "SAVE WAV" and "X", the waveform of the buffer
    (every channel scaled by the peak of the first) and its peak in dB. The
    buffer is kept in a temporary ".wav" file while the property holds one, so
    that the waveform can be dragged out of the inspector as a file. 400 by 80.

    The steps after a file dialog are the load and save functions, which take
    the file. Message thread, but for the thumbnail cache's own thread. */
class AudioBufferPropertyEditor : public PropertyEditor
{
public:
    AudioBufferPropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~AudioBufferPropertyEditor() override;

    /** Stores the file's audio, or an empty buffer when it is not WAV. */
    void loadWav (const juce::File& file);
    /** Writes the property's buffer; false when it holds none with a rate,
        a channel and a sample, or the file could not be written (an older
        file is then left as it was). */
    bool saveWav (const juce::File& file) const;
    /** Stores a new, empty buffer. */
    void clear();

    /** Linear peak of the first channel; 0 without samples. */
    float getPeak() const noexcept { return peak; }
    /** "Peak = " and the peak in dB, as painted. */
    juce::String getPeakText() const;
    const juce::File& getTemporaryWavFile() const noexcept { return temporaryWav.getFile(); }

    Pim::LambdaComponent& getWaveform() noexcept { return waveform; }
    Pim::LambdaButton& getLoadButton() noexcept { return *loadButton; }
    Pim::LambdaButton& getSaveButton() noexcept { return *saveButton; }
    Pim::LambdaButton& getClearButton() noexcept { return *clearButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    /** The left half, less the room of the peak text at its right. */
    juce::Rectangle<int> getKeyArea() const override;

private:
    void refresh();
    void startDrag();
    void deleteTemporaryWav();

    std::unique_ptr<Pim::LambdaButton> loadButton, saveButton, clearButton;
    Pim::LambdaComponent waveform;
    juce::AudioFormatManager formats; // the thumbnail wants one; blocks are added directly
    juce::AudioThumbnailCache thumbnailCache { 4 };
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    const juce::TemporaryFile temporaryWav { ".wav" };
    UpdateFunction update;
    float peak = 0.0f;
    bool dragging = false;
};

/** "MicResponse": "LOAD ECF" reads a calibration text, "X" clears it.
    400 by 80. */
class MicResponsePropertyEditor : public PropertyEditor
{
public:
    MicResponsePropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~MicResponsePropertyEditor() override;

    /** Stores the response read from the file; a file that cannot be opened
        leaves the property as it was. */
    void loadCalibration (const juce::File& file);
    void clear();

    Pim::LambdaButton& getLoadButton() noexcept { return *loadButton; }
    Pim::LambdaButton& getClearButton() noexcept { return *clearButton; }

    void resized() override;

private:
    std::unique_ptr<Pim::LambdaButton> loadButton, clearButton;
};

/** "VMResponse": "LOAD TXT" reads a virtual-device response text, "EXPORT
    CODE" writes it as source text into a ".hpp" file, "X" clears it.
    400 by 80. */
class VMResponsePropertyEditor : public PropertyEditor
{
public:
    VMResponsePropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~VMResponsePropertyEditor() override;

    /** Stores the response read from the file; a file that cannot be opened
        leaves the property as it was. */
    void loadResponse (const juce::File& file);

    /** Writes the property's response as source text followed by one zero
        byte. The text goes to a file beside the target, which it replaces
        only when complete: when the property holds no response or the write
        fails, nothing is written and an older file is left as it was. */
    bool exportCode (const juce::File& file) const;

    /** Stores a new, empty response (reference level 0, width 1). */
    void clear();

    Pim::LambdaButton& getLoadButton() noexcept { return *loadButton; }
    Pim::LambdaButton& getExportButton() noexcept { return *exportButton; }
    Pim::LambdaButton& getClearButton() noexcept { return *clearButton; }

    void resized() override;

private:
    std::unique_ptr<Pim::LambdaButton> loadButton, exportButton, clearButton;
};
} // namespace Zo::Products::Qel3::Common::State

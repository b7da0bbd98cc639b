#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace Zo::Pim
{

/** Draws the latest block of samples (-1 top, 1 bottom) as a glowing line
    with four fading older traces; every paint without new samples fades and
    shifts the traces further. The caller pushes samples on the message
    thread. */
class TunerOscilloscope : public juce::Component
{
public:
    TunerOscilloscope() = default;

    /** Also restores the trace's brightness. */
    void setSamples (std::vector<float> newSamples);
    void setWaveColour (juce::Colour colour) { waveColour = colour; }

    const std::vector<juce::Point<float>>& getTrace (int index) const { return traces[(size_t) index]; }
    float getIntensity() const noexcept { return intensity; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<std::vector<juce::Point<float>>, 5> traces;
    std::vector<float> samples;
    juce::Colour waveColour { 0, 128, 0 };
    float intensity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerOscilloscope)
};

/** Draws a history of 198 values (-1 top, 1 bottom; exactly -1 or 1 and
    beyond count as no value) as a glowing scrolling trace over a centre band
    that brightens while active. */
class TunerSeismograph : public juce::Component
{
public:
    static constexpr size_t historyLength = 198;

    TunerSeismograph() = default;

    /** Only a history of exactly 198 values is drawn. */
    void setHistory (std::vector<float> newHistory);
    void clearHistory();
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }
    void setWaveColour (juce::Colour colour) { waveColour = colour; }
    float getIntensity() const noexcept { return intensity; }

    void paint (juce::Graphics& g) override;

private:
    std::vector<float> history = std::vector<float> (historyLength, -1.0f);
    juce::Colour waveColour { 0, 128, 0 };
    bool active = false;
    float intensity = 0.25f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerSeismograph)
};

} // namespace Zo::Pim

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Zo::Pim
{

/** Eight numbered bars on a rounded panel with a dashed grid and scale
    labels; each bar has a position and a height in ranges of their own, and
    one is drawn as selected. Drawing only. Message thread only. */
class DelayGraph : public juce::Component
{
public:
    static constexpr int numBands = 8;

    DelayGraph() = default;

    void setBackgroundColour (juce::Colour c)
    {
        backgroundColour = c;
        repaint();
    }
    void setBandColour (juce::Colour c)
    {
        bandColour = c;
        repaint();
    }
    void setBandSelectedColour (juce::Colour c)
    {
        bandSelectedColour = c;
        repaint();
    }
    void setBandDivisorColour (juce::Colour c)
    {
        divisorColour = c;
        repaint();
    }
    void setCornerRadius (float r)
    {
        cornerRadius = r;
        repaint();
    }
    void setBandWidth (int w)
    {
        bandWidth = w;
        repaint();
    }
    void setGridScale (float s)
    {
        gridScale = s;
        repaint();
    }

    /** A band outside 0..7 selects none. */
    void setSelectedBand (int band)
    {
        selectedBand = band;
        repaint();
    }
    /** Ignored while no band is selected. */
    void setSelectedBandHeight (float height);
    void setSelectedBandPosition (float position);
    void setHeightRange (float minimum, float maximum);
    void setPositionRange (float minimum, float maximum);

    float getBandHeight (int band) const noexcept { return juce::isPositiveAndBelow (band, numBands) ? heights[(size_t) band] : 0.0f; }
    float getBandPosition (int band) const noexcept { return juce::isPositiveAndBelow (band, numBands) ? positions[(size_t) band] : 0.0f; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour backgroundColour, bandColour, bandSelectedColour, divisorColour;
    std::array<float, numBands> heights { 10.0f, 5.0f, 10.0f / 3.0f };
    std::array<float, numBands> positions { 1000.0f, 2000.0f / 3.0f, 500.0f };
    float cornerRadius = 3.0f;
    float gridScale = 1.0f;
    float heightMinimum = 0.0f, heightMaximum = 10.0f;
    float positionMinimum = 0.0f, positionMaximum = 2000.0f;
    int gridDivisions = 8;
    int marginPercent = 5;
    int selectedBand = 1;
    int bandWidth = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayGraph)
};

/** One cosine wave across the width from a frequency (periods per width)
    and an amplitude, 10 pixels inside the top and bottom at amplitude 1.
    Keeps the IDs of the parameters that drive it for whoever binds them;
    it reads no parameter itself. */
class WaveDisplayer : public juce::Component
{
public:
    WaveDisplayer() = default;

    void setWaveColour (juce::Colour c)
    {
        waveColour = c;
        repaint();
    }
    void setFrequency (float f)
    {
        frequency = f;
        repaint();
    }
    void setAmplitude (float a)
    {
        amplitude = a;
        repaint();
    }
    void setFrequencyParameterId (const juce::String& id) { frequencyParameterId = id; }
    void setAmplitudeParameterId (const juce::String& id) { amplitudeParameterId = id; }
    const juce::String& getFrequencyParameterId() const noexcept { return frequencyParameterId; }
    const juce::String& getAmplitudeParameterId() const noexcept { return amplitudeParameterId; }

    juce::Path createWavePath() const;
    void paint (juce::Graphics& g) override;

private:
    juce::Colour waveColour;
    float frequency = 1.0f;
    float amplitude = 1.0f;
    juce::String frequencyParameterId, amplitudeParameterId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplayer)
};

} // namespace Zo::Pim

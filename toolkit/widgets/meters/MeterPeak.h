#pragma once

#include "toolkit/widgets/meters/Meter.h"

namespace Zo::Pim
{

/** A bar meter with a level, a secondary level and a marker line, and an
    optional text scale and ticks, drawn entirely by a look-and-feel that
    implements MeterPeak::LookAndFeelMethods; with any other look-and-feel it
    paints itself red. Setting the level repaints only when it changed.
    Message thread only. */
class MeterPeak : public Meter
{
public:
    enum Orientation
    {
        PeakTop = 0,
        PeakBottom,
        PeakLeft,
        PeakRight
    };
    enum TextStyle
    {
        NoText = 0,
        TextTop,
        TextBottom,
        TextLeft,
        TextRight
    };

    enum ColourIds
    {
        textColourId = 0x20000900,
        outlineColourId = 0x20000901,
        meterBackgroundColourId = 0x20000902,
        backgroundColourId = 0x20000903
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        /** Share of the width (vertical meters) or height (horizontal ones)
            given to the text scale. */
        virtual double getMeterPeakTextProportion() = 0;
        virtual void drawMeterPeakScale (juce::Graphics&, MeterPeak&, juce::Rectangle<int> meterArea) = 0;
        virtual void drawMeterPeak (juce::Graphics&, MeterPeak&, juce::Rectangle<int> meterArea) = 0;
    };

    MeterPeak (int orientation, int textStyle);

    float getValue() const override { return value; }
    void setValue (float newValue) override { setLevel (newValue); }
    /** Moves the level, the marker and the secondary value to the minimum. */
    void setRange (MeterScale newScale) override;

    float getLevel() const noexcept { return value; }
    void setLevel (float newLevel);
    void setSecondaryValue (float v) noexcept { secondaryValue = v; }
    float getSecondaryValue() const noexcept { return secondaryValue; }
    void setMarkerValue (float v) noexcept { markerValue = v; }
    float getMarkerValue() const noexcept { return markerValue; }
    const MeterScale& getRange() const noexcept { return scale; }

    void setLabels (const juce::Array<juce::String>& texts, const juce::Array<float>& values);
    const juce::Array<juce::String>& getLabelTexts() const noexcept { return labelTexts; }
    const juce::Array<float>& getLabelValues() const noexcept { return labelValues; }
    void setTicks (const juce::Array<float>& newTicks);
    const juce::Array<float>& getTicks() const noexcept { return ticks; }

    void setOrientation (int newOrientation);
    int getOrientation() const noexcept { return orientation; }
    void setTextStyle (int newTextStyle);
    int getTextStyle() const noexcept { return textStyle; }

    /** The bar's rectangle; empty without a meter look-and-feel. */
    juce::Rectangle<int> getMeterArea();
    /** Distance of the value from the area's origin along the orientation;
        values outside the scale, no number or infinite sit at an end. */
    float valueToPosition (float v, juce::Rectangle<int> area) const;
    void repaintMeterArea();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LookAndFeelMethods* getMeterLookAndFeel() { return dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()); }

    int orientation;
    int textStyle;
    MeterScale scale { -60.0, 0.0 };
    juce::Array<juce::String> labelTexts;
    juce::Array<float> labelValues;
    juce::Array<float> ticks;
    float markerValue = 0.0f;
    float value = -60.0f;
    float secondaryValue = -60.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPeak)
};

/** The toolkit's MeterPeak look: a vertical bar growing upward over a dark
    field, the secondary level in light blue under the level in deep blue, a
    cyan marker line, labels beside the bar. Other orientations show red. */
class DefaultMeterPeakLookAndFeel : public juce::LookAndFeel_V3,
                                    public MeterPeak::LookAndFeelMethods
{
public:
    DefaultMeterPeakLookAndFeel();

    void setFont (const juce::Font& f) { font = f; }
    const juce::Font& getFont() const noexcept { return font; }

    double getMeterPeakTextProportion() override { return 0.5; }
    void drawMeterPeakScale (juce::Graphics&, MeterPeak&, juce::Rectangle<int> meterArea) override;
    void drawMeterPeak (juce::Graphics&, MeterPeak&, juce::Rectangle<int> meterArea) override;

private:
    juce::Font font { 13.0f, juce::Font::bold };
};

} // namespace Zo::Pim

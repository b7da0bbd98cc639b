/*
 * Connects layout elements to meter, slicer, graph and waveform widgets by turning properties of a
 * ValueTree node into setter calls on the widget a wrapper holds. Each constructor hands the
 * element to Base, fills in defaults and ends with initialiseFromNode. Later edits arrive in
 * valueTreePropertyChanged, which lets Base react first, ignores trees other than the wrapper's
 * own node, and picks the setter by property identifier. Where one setter needs several
 * properties, a change to one of them re-reads the whole group from the node.
 */
#include "toolkit/layout/PimMeterWrappers.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

namespace Zo::PimLayout::Wrappers::Pim
{
namespace
{
    // Builds the 0 to 1 range that AnalogMeter and MeterPeak give their meters. The two points pin
    // each end to itself, 0 to 0 and 1 to 1; the other wrappers set no range.
    Zo::Pim::MeterScale unitScale()
    {
        Zo::Pim::MeterScale scale (0.0, 1.0);
        scale.addPoint (0.0, 0.0);
        scale.addPoint (1.0, 1.0);
        return scale;
    }

    // Converts a property through double to float, so a number and numeric text both work: 12 and
    // "12" give 12.0f. A property that is not set yields a void var, which reads as 0.
    float readFloat (const juce::ValueTree& node, const juce::Identifier& id)
    {
        return (float) (double) node[id];
    }
} // namespace

//==============================================================================
AnalogMeter::AnalogMeter (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    meter.setRange (unitScale());
    setDefault (Ids::HingePointX, 0);
    setDefault (Ids::HingePointY, 0);
    setDefault (Ids::MinPointX, 0);
    setDefault (Ids::MinPointY, 0);
    setDefault (Ids::MaxPointX, 0);
    setDefault (Ids::MaxPointY, 0);
    setDefault (Ids::IndicatorThickness, 1);
    setDefault (Ids::IndicatorColor, "ff000000");
    setDefault (Ids::ShadowOn, true);
    setDefault (Ids::ShadowColor, "ff000000");
    setDefault (Ids::ShadowOffsetX, 0);
    setDefault (Ids::ShadowOffsetY, 0);
    setDefault (Ids::ShadowThickness, 0);
    setDefault (Ids::MotionBlur, true);
    setDefault (Ids::MotionBlurIntensity, 12);
    setDefault (Ids::MotionBlurAlpha, 0.15);
    setDefault (Ids::RefreshRate, 25);
    setDefault (Ids::OverlayImage, "");
    setDefault (Ids::OverlayImageX, 0);
    setDefault (Ids::OverlayImageY, 0);
    setDefault (Ids::OverlayImageW, 0);
    setDefault (Ids::OverlayImageH, 0);
    // Must stay last: in this constructor body the meter exists and virtual calls reach this
    // class's valueTreePropertyChanged, neither of which is true while Base's constructor runs.
    // The same order holds in the constructors below.
    initialiseFromNode();
}

AnalogMeter::~AnalogMeter() = default;

// Shadow and blur values travel in groups: colour, both offsets and thickness go out in one
// setShadow call, intensity and alpha in one setMotionBlurParameters call, while the on/off
// switches have setters of their own.
void AnalogMeter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    // ValueTree comparison is by shared object, not by content, and listeners also hear of changes
    // in sub-trees. This test keeps a child's property with the same identifier from being applied
    // to the meter.
    if (tree != node)
        return;
    // The setter takes both coordinates, so a change to either one sends the pair. Going from (0,
    // 0) to (40, 10) by setting X and then Y gives two calls, (40, 0) and then (40, 10), so the
    // meter briefly holds a mixed point.
    if (p == Ids::HingePointX || p == Ids::HingePointY)
        meter.setHingePoint (readFloat (node, Ids::HingePointX), readFloat (node, Ids::HingePointY));
    else if (p == Ids::MinPointX || p == Ids::MinPointY)
        meter.setMinPoint (readFloat (node, Ids::MinPointX), readFloat (node, Ids::MinPointY));
    else if (p == Ids::MaxPointX || p == Ids::MaxPointY)
        meter.setMaxPoint (readFloat (node, Ids::MaxPointX), readFloat (node, Ids::MaxPointY));
    else if (p == Ids::IndicatorThickness)
        meter.setIndicatorThickness (readFloat (node, p));
    else if (p == Ids::IndicatorColor)
        meter.setColour (Zo::Pim::AnalogMeter::indicatorColourId, Read::colour (node[p]));
    else if (p == Ids::ShadowOn)
        meter.setShadowOn ((bool) node[p]);
    else if (p == Ids::ShadowColor || p == Ids::ShadowOffsetX || p == Ids::ShadowOffsetY || p == Ids::ShadowThickness)
        meter.setShadow (Read::colour (node[Ids::ShadowColor]), readFloat (node, Ids::ShadowOffsetX),
                         readFloat (node, Ids::ShadowOffsetY), readFloat (node, Ids::ShadowThickness));
    else if (p == Ids::MotionBlur)
        meter.setMotionBlur ((bool) node[p]);
    else if (p == Ids::MotionBlurIntensity || p == Ids::MotionBlurAlpha)
        meter.setMotionBlurParameters (readFloat (node, Ids::MotionBlurIntensity), readFloat (node, Ids::MotionBlurAlpha));
    else if (p == Ids::RefreshRate)
        meter.setRefreshRate (readFloat (node, p));
    else if (p == Ids::OverlayImage)
    {
        const auto name = node[p].toString();
        // An empty name, which is also the default, makes no call, so clearing the property leaves
        // the picture last set in place.
        if (name.isNotEmpty())
            meter.setOverlayImage (Read::image (resourceManager, name));
    }
    else if (p == Ids::OverlayImageX || p == Ids::OverlayImageY || p == Ids::OverlayImageW || p == Ids::OverlayImageH)
        meter.setOverlayImageBounds ({ (int) node[Ids::OverlayImageX], (int) node[Ids::OverlayImageY],
                                       (int) node[Ids::OverlayImageW], (int) node[Ids::OverlayImageH] });
}

//==============================================================================
LedMeterPeakWrapper::LedMeterPeakWrapper (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::Vertical, true);
    setDefault (Ids::NumGreenLeds, 0);
    setDefault (Ids::NumYellowLeds, 0);
    setDefault (Ids::NumOrangeLeds, 0);
    setDefault (Ids::NumRedLeds, 0);
    for (const auto* id : { &Ids::OffGreenImage, &Ids::OnGreenImage, &Ids::OffYellowImage, &Ids::OnYellowImage,
                            &Ids::OffOrangeImage, &Ids::OnOrangeImage, &Ids::OffRedImage, &Ids::OnRedImage })
        setDefault (*id, "");
    setDefault (Ids::LedPositions, "");
    setDefault (Ids::LedWidth, 0);
    setDefault (Ids::LedHeight, 0);
    setDefault (Ids::Mode, 0);
    setDefault (Ids::RangeIdentifier, "");
    initialiseFromNode();
}

LedMeterPeakWrapper::~LedMeterPeakWrapper() = default;

void LedMeterPeakWrapper::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    const auto& v = node[p];

    using ImageSetter = void (Zo::Pim::LedMeterPeak::*) (const juce::Image&);
    // Pairs each picture property with the member function that receives it. A further LED colour
    // needs its rows here, and its identifiers in the constructor's default list as well.
    const std::pair<const juce::Identifier*, ImageSetter> images[] = {
        { &Ids::OffGreenImage, &Zo::Pim::LedMeterPeak::setOffGreenImage },
        { &Ids::OnGreenImage, &Zo::Pim::LedMeterPeak::setOnGreenImage },
        { &Ids::OffYellowImage, &Zo::Pim::LedMeterPeak::setOffYellowImage },
        { &Ids::OnYellowImage, &Zo::Pim::LedMeterPeak::setOnYellowImage },
        { &Ids::OffOrangeImage, &Zo::Pim::LedMeterPeak::setOffOrangeImage },
        { &Ids::OnOrangeImage, &Zo::Pim::LedMeterPeak::setOnOrangeImage },
        { &Ids::OffRedImage, &Zo::Pim::LedMeterPeak::setOffRedImage },
        { &Ids::OnRedImage, &Zo::Pim::LedMeterPeak::setOnRedImage },
    };
    for (const auto& [id, setter] : images)
    {
        if (p == *id)
        {
            // The picture comes from the cache by its name; an empty name calls no setter, so the
            // earlier picture stays.
            if (v.toString().isNotEmpty())
                (meter.*setter) (Read::cachedImage (resourceManager, v.toString()));
            // Returns even when the name was empty, since a picture identifier matches none of the
            // branches below.
            return;
        }
    }

    if (p == Ids::Vertical)
        meter.setVertical ((bool) v);
    else if (p == Ids::NumGreenLeds)
        meter.setNumGreenLeds ((int) v);
    else if (p == Ids::NumYellowLeds)
        meter.setNumYellowLeds ((int) v);
    else if (p == Ids::NumOrangeLeds)
        meter.setNumOrangeLeds ((int) v);
    else if (p == Ids::NumRedLeds)
        meter.setNumRedLeds ((int) v);
    else if (p == Ids::LedPositions)
    {
        const auto text = v.toString();
        if (text.isEmpty())
            return;
        // Splits at whitespace, and a token's place in the list is its LED index: "0 12 24" gives
        // LED 0 position 0, LED 1 position 12 and LED 2 position 24. Separate with exactly one
        // space, as a doubled one makes an empty token that counts as an LED at position 0. LEDs
        // beyond the last token get no call.
        const auto tokens = juce::StringArray::fromTokens (text, true);
        for (int i = 0; i < tokens.size(); ++i)
            meter.setLedPosition (i, tokens[i].getIntValue());
    }
    else if (p == Ids::LedWidth)
        meter.setLedWidth ((int) v);
    else if (p == Ids::LedHeight)
        meter.setLedHeight ((int) v);
    else if (p == Ids::Mode)
        meter.setMode ((int) v);
    else if (p == Ids::RangeIdentifier)
        meter.setRangeIdentifier (v.toString());
}

//==============================================================================
MeterPeak::MeterPeak (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // JUCE does not take ownership of a look-and-feel, so the meter only refers to the member.
    // This comes before initialiseFromNode because, set afterwards, it would replace any look that
    // call had installed.
    meter.setLookAndFeel (&defaultLookAndFeel);
    meter.setRange (unitScale());
    setDefault (Ids::Orientation, 0);
    setDefault (Ids::TextStyle, 0);
    setDefault (Ids::LookAndFeel, 0);
    initialiseFromNode();
}

MeterPeak::~MeterPeak()
{
    // Detaches the look while the members still exist; a component must not be left using a
    // look-and-feel that has been destroyed.
    meter.setLookAndFeel (nullptr);
}

void MeterPeak::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    if (p == Ids::Orientation)
        meter.setOrientation ((int) node[p]);
    else if (p == Ids::TextStyle)
        meter.setTextStyle ((int) node[p]);
    else if (p == Ids::LookAndFeel)
        applyPaintIndex ((int) node[p], paintModifierNode, [this] { meter.setLookAndFeel (nullptr); });
}

//==============================================================================
LambdaMeter::LambdaMeter (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::PaintFunction, 0);
    initialiseFromNode();
}

LambdaMeter::~LambdaMeter() = default;

// The callback clears the painter by handing the meter an empty function. It captures this, so it
// must not be run once the wrapper is gone.
void LambdaMeter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree == node && p == Ids::PaintFunction)
        applyPaintIndex ((int) node[p], paintModifierNode, [this] { meter.setPaintFunction ({}); });
}

//==============================================================================
TunerOscilloscope::TunerOscilloscope (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // WaveColor, in this spelling, serves both tuner displays; WaveDisplayer reads WaveColour, a
    // different identifier, so the two cannot be swapped.
    setDefault (Ids::WaveColor, "ff008000");
    initialiseFromNode();
}

TunerOscilloscope::~TunerOscilloscope() = default;

void TunerOscilloscope::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree == node && p == Ids::WaveColor)
        display.setWaveColour (Read::colour (node[p]));
}

TunerSeismograph::TunerSeismograph (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // Repeats TunerOscilloscope's default; the two classes set it separately, so a change meant
    // for both has to be made twice.
    setDefault (Ids::WaveColor, "ff008000");
    initialiseFromNode();
}

TunerSeismograph::~TunerSeismograph() = default;

void TunerSeismograph::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree == node && p == Ids::WaveColor)
        display.setWaveColour (Read::colour (node[p]));
}

//==============================================================================
SlicerSlider::SlicerSlider (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::NumberBand, 8);
    setDefault (Ids::SliderColor, "ff000000");
    setDefault (Ids::SliderBackgroundColor, "0");
    setDefault (Ids::RectangleColor, "ffff0000");
    setDefault (Ids::WidthBands, 13);
    setDefault (Ids::RectangleStep, 0);
    initialiseFromNode();
}

SlicerSlider::~SlicerSlider() = default;

void SlicerSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    // Count and width are sent together whichever of them changed: raising NumberBand from 8 to 16
    // calls setNumberOfBands (16) and then setBandWidth (13) while the width is at its default.
    // The repaint follows both, so it is requested for the finished pair.
    if (p == Ids::NumberBand || p == Ids::WidthBands)
    {
        slider.setNumberOfBands ((int) node[Ids::NumberBand]);
        slider.setBandWidth ((int) node[Ids::WidthBands]);
        slider.repaint();
    }
    else if (p == Ids::SliderColor)
        slider.setSliderColour (Read::colour (node[p]));
    else if (p == Ids::SliderBackgroundColor)
        slider.setSliderBackgroundColour (Read::colour (node[p]));
    else if (p == Ids::RectangleColor)
        slider.setRectangleColour (Read::colour (node[p]));
    else if (p == Ids::RectangleStep)
        slider.setRectangleStep ((int) node[p]);
}

//==============================================================================
SlicerButton::SlicerButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::NumberButtons, 8);
    setDefault (Ids::WidthButtons, 13);
    setDefault (Ids::HeightButtons, 13);
    setDefault (Ids::SpaceButtons, 6);
    setDefault (Ids::RectangleStep, 0);
    setDefault (Ids::ButtonColourOn, "ff000000");
    setDefault (Ids::ButtonColourOff, "ffffffff");
    // Spelled RectangleColour here but RectangleColor in SlicerSlider. The identifiers differ, so
    // an element using the other spelling does not reach this wrapper's setter.
    setDefault (Ids::RectangleColour, "ffff0000");
    setDefault (Ids::ShowBorder, true);
    initialiseFromNode();
}

SlicerButton::~SlicerButton() = default;

// Unlike in SlicerSlider, count, width, height and spacing have setters that need no other value,
// so one property leads to one call.
void SlicerButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    const auto& v = node[p];
    if (p == Ids::NumberButtons)
        buttons.setNumberOfButtons ((int) v);
    else if (p == Ids::WidthButtons)
        buttons.setButtonWidth ((int) v);
    else if (p == Ids::HeightButtons)
        buttons.setButtonHeight ((int) v);
    else if (p == Ids::SpaceButtons)
        buttons.setButtonSpacing ((int) v);
    else if (p == Ids::RectangleStep)
        buttons.setRectangleStep ((int) v);
    else if (p == Ids::ButtonColourOn)
        buttons.setButtonColourOn (Read::colour (v));
    else if (p == Ids::ButtonColourOff)
        buttons.setButtonColourOff (Read::colour (v));
    else if (p == Ids::RectangleColour)
        buttons.setRectangleColour (Read::colour (v));
    else if (p == Ids::ShowBorder)
        buttons.setShowBorder ((bool) v);
}

//==============================================================================
DelayGraph::DelayGraph (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::BackgroundColour, "ff000000");
    setDefault (Ids::BandColour, "ffdb2f20");
    setDefault (Ids::BandSelectedColour, "ffff0000");
    setDefault (Ids::BandDivisorColour, "ffff9f0a");
    setDefault (Ids::CornerRadius, 3.0);
    // The same identifier as SlicerSlider's band width, with a default of its own: 3 here, 13
    // there.
    setDefault (Ids::WidthBands, 3);
    initialiseFromNode();
}

DelayGraph::~DelayGraph() = default;

void DelayGraph::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    const auto& v = node[p];
    if (p == Ids::BackgroundColour)
        graph.setBackgroundColour (Read::colour (v));
    else if (p == Ids::BandColour)
        graph.setBandColour (Read::colour (v));
    else if (p == Ids::BandSelectedColour)
        graph.setBandSelectedColour (Read::colour (v));
    else if (p == Ids::BandDivisorColour)
        graph.setBandDivisorColour (Read::colour (v));
    else if (p == Ids::CornerRadius || p == Ids::WidthBands)
    {
        // Either property sends both: a new CornerRadius of 5 calls setCornerRadius (5) and then
        // setBandWidth (3) while WidthBands is at its default. The radius keeps its fraction, the
        // width is cut to an int.
        graph.setCornerRadius (readFloat (node, Ids::CornerRadius));
        graph.setBandWidth ((int) node[Ids::WidthBands]);
    }
}

//==============================================================================
WaveDisplayer::WaveDisplayer (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::WaveColour, "ff000000");
    setDefault (Ids::FreqParameterId, "");
    setDefault (Ids::AmpParameterId, "");
    initialiseFromNode();
}

WaveDisplayer::~WaveDisplayer() = default;

// The frequency and amplitude properties carry parameter ids, not values. Their text is passed on
// as it stands, the empty default included; this wrapper does not look the parameters up itself.
void WaveDisplayer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    if (p == Ids::WaveColour)
        display.setWaveColour (Read::colour (node[p]));
    else if (p == Ids::FreqParameterId)
        display.setFrequencyParameterId (node[p].toString());
    else if (p == Ids::AmpParameterId)
        display.setAmplitudeParameterId (node[p].toString());
}

} // namespace Zo::PimLayout::Wrappers::Pim

// Renders the toolkit's meters, buttons, effects, displays and a dialog on
// one 1140 x 700 panel in the product's dark look, in several states, to PNG
// files in the build folder, and drives the panel once through a real
// window's peer. The pictures are for people to look at; the checks here
// only make sure each state shows what it should.

#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/buttons/ImageButton.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/buttons/MultipleStatesButton.h"
#include "toolkit/widgets/buttons/SlicerButton.h"
#include "toolkit/widgets/effects/BlurEffect.h"
#include "toolkit/widgets/effects/GlowEffect.h"
#include "toolkit/widgets/effects/OverlayEffect.h"
#include "toolkit/widgets/effects/ShadowGradient.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/meters/AnalogMeter.h"
#include "toolkit/widgets/meters/DelayGraph.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/meters/LedMeterPeak.h"
#include "toolkit/widgets/meters/MeterPeak.h"
#include "toolkit/widgets/meters/TunerOscilloscope.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"
#include "toolkit/widgets/sliders/SlicerSlider.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Pim;

namespace
{
// The value is not read anywhere. The constant exists so that the call runs during static
// initialisation, before the test body does.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The product's look: dark boxes, light grey text, Roboto, a blue accent.
const juce::Colour panelColour (27, 27, 27);
const juce::Colour boxColour (38, 38, 38);
const juce::Colour textColour (179, 179, 179);
// The single-number colours are ARGB, so the leading FF is full opacity. The panel, box and text
// colours above use the red, green, blue form, which is opaque by itself.
const juce::Colour accent (0xFF29A2D9);
const juce::Colour accentDeep (0xFF006AE3);

juce::Font roboto (float height, int style = juce::Font::plain) { return juce::Font ("Roboto", height, style); }

// Draws one LED picture for setUpLeds. The "on" picture is the full colour plus a pale highlight,
// and the "off" picture is the same colour darkened and greyed, so both states come from one band
// colour.
juce::Image ledImage (juce::Colour colour, bool on, bool vertical = true)
{
    // 16 x 8 for a vertical bar and 8 x 16 for a horizontal one. setUpLeds passes the same numbers
    // to setLedWidth and setLedHeight, so change both places together. The final true clears the
    // image, which keeps the area outside the rounded corners transparent.
    juce::Image image (juce::Image::ARGB, vertical ? 16 : 8, vertical ? 8 : 16, true);
    juce::Graphics g (image);
    const auto r = image.getBounds().toFloat().reduced (0.5f);
    g.setColour (on ? colour : colour.withMultipliedBrightness (0.4f).withMultipliedSaturation (0.5f));
    g.fillRoundedRectangle (r, 2.0f);
    if (on)
    {
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        // The highlight is a strip 3 pixels thick along the top edge of a vertical bar's LED, or
        // the left edge of a horizontal one's. For the vertical case r is 0.5 to 15.5 across, so
        // the strip covers x 2.5 to 13.5 and y 1.5 to 4.5.
        g.fillRoundedRectangle (vertical ? r.withHeight (3.0f).reduced (2.0f, 0.0f).translated (0.0f, 1.0f)
                                         : r.withWidth (3.0f).reduced (0.0f, 2.0f).translated (1.0f, 0.0f),
                                1.0f);
    }
    return image;
}

// Draws a captioned rounded button of 96 x 32, the size that buildButtons also gives to the image
// buttons and to imageStates.
juce::Image buttonImage (juce::Colour colour, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 96, 32, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillRoundedRectangle (image.getBounds().toFloat().reduced (1.0f), 6.0f);
    g.setColour (juce::Colours::white);
    g.setFont (roboto (14.0f, juce::Font::bold));
    g.drawText (text, image.getBounds(), juce::Justification::centred);
    return image;
}

// Builds an icon inside a 24 x 24 square: a circle for 0 sides, otherwise a regular polygon of
// radius 10 around (12, 12). The caller owns the result, and several callers let it go at the end
// of the statement that uses it.
std::unique_ptr<juce::Drawable> stateIcon (juce::Colour colour, int sides)
{
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    if (sides == 0)
        p.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
    else
        p.addPolygon ({ 12.0f, 12.0f }, sides, 10.0f);
    d->setPath (p);
    d->setFill (colour);
    return d;
}

// Paints the dial behind the needle of the AnalogMeter. Its size, hinge point, angle range and
// printed numbers are repeated in the setup of analog in buildMeters. If one side changes alone,
// the needle no longer points at the right mark.
juce::Image analogFace()
{
    juce::Image image (juce::Image::ARGB, 200, 120, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFFEDE6D6));
    g.fillRoundedRectangle (image.getBounds().toFloat(), 6.0f);
    g.setColour (juce::Colour (0xFF333333));
    g.setFont (roboto (11.0f));
    const juce::Point<float> hinge (100.0f, 110.0f);
    for (int i = 0; i <= 10; ++i)
    {
        // Spreads eleven marks evenly from -0.8 to 0.8 radians, 0.16 apart. JUCE measures these
        // angles clockwise from straight up, so mark 5 at angle 0 is the top of the dial.
        const float angle = juce::jmap ((float) i, 0.0f, 10.0f, -0.8f, 0.8f);
        const auto outer = hinge.getPointOnCircumference (90.0f, angle);
        // Marks 0, 5 and 10 start further in and are drawn thicker, because they are the ones that
        // carry a number.
        const auto inner = hinge.getPointOnCircumference (i % 5 == 0 ? 78.0f : 84.0f, angle);
        g.drawLine ({ inner, outer }, i % 5 == 0 ? 2.0f : 1.0f);
        if (i % 5 == 0)
        {
            const auto at = hinge.getPointOnCircumference (68.0f, angle);
            // Each mark is worth 2 units, so the numbered marks 0, 5 and 10 read -20, -10 and 0.
            // The radius of 68 keeps the text inside the long marks, which begin at 78.
            g.drawText (juce::String (-20 + i * 2), juce::Rectangle<float> (30.0f, 14.0f).withCentre (at), juce::Justification::centred);
        }
    }
    g.setColour (juce::Colour (0xFFC53F3F));
    juce::Path red;
    // The red arc starts at 0.48 radians, which is mark 8 (-0.8 + 8 * 0.16), so it covers -4 to 0
    // on the printed scale.
    red.addCentredArc (hinge.x, hinge.y, 90.0f, 90.0f, 0.0f, 0.48f, 0.8f, true);
    g.strokePath (red, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour (0xFF555555));
    g.setFont (roboto (12.0f, juce::Font::bold));
    g.drawText ("VU", 85, 70, 30, 16, juce::Justification::centred);
    return image;
}

// A caption over a dark box; the widgets sit inside.
struct Section : LambdaComponent
{
    explicit Section (const juce::String& title)
    {
        // The title is captured by value because the paint function runs long after the
        // constructor's argument is gone. The title takes up y 4 to 22, so widgets placed in a
        // section have to start below that.
        setPaintFunction ([title] (LambdaComponent* c, juce::Graphics& g) {
            g.setColour (boxColour);
            g.fillRoundedRectangle (c->getLocalBounds().toFloat(), 5.0f);
            g.setColour (textColour);
            g.setFont (roboto (13.0f, juce::Font::bold));
            g.drawText (title, 10, 4, c->getWidth() - 20, 18, juce::Justification::centredLeft);
        });
    }
};

// A small label that attaches itself to its parent as it is built. The parent does not own it, so
// each one is also put into Gallery's captions array, which deletes it.
struct Caption : juce::Label
{
    Caption (juce::Component& parent, const juce::String& text, juce::Rectangle<int> bounds)
    {
        setText (text, juce::dontSendNotification);
        setFont (roboto (11.0f));
        setColour (juce::Label::textColourId, textColour);
        setJustificationType (juce::Justification::centred);
        setBounds (bounds);
        parent.addAndMakeVisible (this);
    }
};

// A frameless dialog whose whole look is painted by its content component. Title bar, border,
// shadow and resizing are all switched off, so the window is exactly as large as that content, and
// the test relies on that size.
struct Dialog : ModalWindow,
                DimmedWindow
{
    Dialog() : DimmedWindow ({}, juce::Colours::transparentBlack, 0, false)
    {
        // The content paints a rounded box and leaves its corners untouched. A window marked
        // opaque would promise JUCE that it fills those pixels as well.
        setOpaque (false);
        setTitleBarHeight (0);
        setDropShadowEnabled (false);
        setResizable (false, false);
        content.setPaintFunction ([] (LambdaComponent* c, juce::Graphics& g) {
            // The inset is half of the 1.333 outline width. The stroke is centred on the
            // rectangle's edge, so without the inset its outer half would be cut off at the
            // component's bounds.
            const auto r = c->getLocalBounds().toFloat().reduced (0.6665f);
            g.setColour (panelColour);
            g.fillRoundedRectangle (r, 5.0f);
            g.setColour (textColour);
            g.drawRoundedRectangle (r, 5.0f, 1.333f);
            g.setFont (roboto (21.0f));
            g.setColour (juce::Colour (197, 63, 63));
            g.drawText ("Overwrite the measurement?", 0, 40, c->getWidth(), 24, juce::Justification::centred);
            g.setColour (textColour);
            g.setFont (roboto (15.0f));
            g.drawFittedText ("A measurement named \"Studio A\" exists already. Saving replaces it.",
                              30, 76, c->getWidth() - 60, 50, juce::Justification::centred, 3, 1.0f);
        });
        // The size has to be set before the content is handed over, because the true in the next
        // call makes the window fit itself to the content's current size.
        content.setSize (449, 217);
        // Non-owned because content is a member of this object and must not be deleted by the
        // window as well.
        setContentNonOwned (&content, true);
    }
    // With no border around the content, the window's outer size stays at 449 x 217.
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    LambdaComponent content;
};

// Holds the panel, its three sections, every widget shown and the holder for dialogs. The
// constructor builds the complete resting state, so a test can take a snapshot at once and then
// change individual widgets through the public members.
struct Gallery
{
    Gallery()
    {
        panel.setSize (1140, 700);
        // Being opaque obliges the panel to cover its whole area, which the fillAll in the paint
        // function below does.
        panel.setOpaque (true);
        panel.setPaintFunction ([] (LambdaComponent*, juce::Graphics& g) { g.fillAll (panelColour); });
        holder.setBounds (panel.getLocalBounds());
        // The holder lies over the entire panel. It ignores clicks itself so that they reach the
        // widgets below, but its children still receive them, which is how a dialog and its
        // dimming can be clicked.
        holder.setInterceptsMouseClicks (false, true);
        panel.addAndMakeVisible (holder);
        buildMeters();
        buildButtons();
        buildDisplays();
        // The sections were added after the holder and so lie above it. Bringing it to the front
        // puts dialogs over the widgets, and the false keeps it from taking keyboard focus.
        holder.toFront (false);
    }

    ~Gallery()
    {
        // The destructor body runs before any member is destroyed, so open dialogs are closed
        // while the holder and the panel still exist.
        holder.closeAllModalWindows();
        // A component only refers to its look-and-feel and does not own it. The meters drop
        // peakLook here, because JUCE expects a look-and-feel to be out of use when it is
        // destroyed.
        for (auto* m : peaks)
            m->setLookAndFeel (nullptr);
    }

    // Bounds are in panel coordinates. The three sections are 220, 200 and 240 high with gaps of
    // 10, so they fill y 10 to 690 of the 700 available. Widgets inside a section are placed
    // relative to its own top left corner.
    void addSection (Section& s, juce::Rectangle<int> bounds)
    {
        s.setBounds (bounds);
        panel.addAndMakeVisible (s);
    }

    void buildMeters()
    {
        addSection (meters, { 10, 10, 1120, 220 });
        peakLook.setFont (roboto (11.0f, juce::Font::bold));
        peakLook.setColour (MeterPeak::textColourId, textColour);
        peakLook.setColour (MeterPeak::outlineColourId, juce::Colour (0xFF0C0C0C));
        const float levels[] = { -6.0f, -18.0f, -33.0f, -51.0f };
        for (int i = 0; i < 4; ++i)
        {
            // Even meters carry their text on the left and odd ones on the right, so both layouts
            // appear in the picture.
            auto* m = peaks.add (new MeterPeak (MeterPeak::PeakTop, i % 2 == 0 ? MeterPeak::TextLeft : MeterPeak::TextRight));
            m->setLookAndFeel (&peakLook);
            // The two points tie -60 to the bottom of the meter and 0 to the top.
            MeterScale scale (-60.0, 0.0);
            scale.addPoint (-60.0, 0.0);
            scale.addPoint (0.0, 1.0);
            m->setRange (scale);
            // A label at the bottom of the scale would sit half below the meter.
            m->setLabels ({ "0", "-12", "-24", "-36", "-48" }, { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f });
            // A tick every 6 units and a label every 12. The label texts and their positions above
            // are two lists matched by index, so they need the same length.
            m->setTicks ({ 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -30.0f, -36.0f, -42.0f, -48.0f, -54.0f });
            // The other two values follow from the level: the first meter shows -6, -15 and -2,
            // the last -51, -60 and -47. A level below -51 would push the secondary value off the
            // scale.
            m->setLevel (levels[i]);
            m->setSecondaryValue (levels[i] - 9.0f);
            m->setMarkerValue (levels[i] + 4.0f);
            m->setBounds (20 + i * 64, 30, 56, 170);
            meters.addAndMakeVisible (m);
        }
        captions.add (new Caption (meters, "MeterPeak", { 20, 200, 250, 16 }));

        const juce::Colour bands[] = { juce::Colour (0xFF3CCB5A), juce::Colour (0xFFE8D33A), juce::Colour (0xFFF08A24), juce::Colour (0xFFE0403A) };
        // Shared setup for the three LED meters. n holds the number of green, yellow, orange and
        // red LEDs in that order. It decays to a plain pointer, so the caller must pass four
        // entries, with 0 for an unused colour; pictures are set for all four colours regardless.
        auto setUpLeds = [&] (LedMeterPeak& m, bool vertical, int n[4]) {
            m.setVertical (vertical);
            m.setLedWidth (vertical ? 16 : 8);
            m.setLedHeight (vertical ? 8 : 16);
            m.setOffGreenImage (ledImage (bands[0], false, vertical));
            m.setOnGreenImage (ledImage (bands[0], true, vertical));
            m.setOffYellowImage (ledImage (bands[1], false, vertical));
            m.setOnYellowImage (ledImage (bands[1], true, vertical));
            m.setOffOrangeImage (ledImage (bands[2], false, vertical));
            m.setOnOrangeImage (ledImage (bands[2], true, vertical));
            m.setOffRedImage (ledImage (bands[3], false, vertical));
            m.setOnRedImage (ledImage (bands[3], true, vertical));
            m.setNumGreenLeds (n[0]);
            m.setNumYellowLeds (n[1]);
            m.setNumOrangeLeds (n[2]);
            m.setNumRedLeds (n[3]);
            const int total = n[0] + n[1] + n[2] + n[3];
            // LEDs sit 12 pixels apart, which leaves 4 between neighbours that are 8 thick. A
            // vertical bar counts upwards from 160, so its thirteenth LED is at 160 - 144 = 16. A
            // horizontal one counts rightwards from 10, so its ninth is at 106.
            for (int i = 0; i < total; ++i)
                m.setLedPosition (i, vertical ? 160 - i * 12 : 10 + i * 12);
        };
        // 7 + 3 + 2 + 1 makes 13 LEDs, about as many as fit the 170 pixel height at this spacing.
        int vertical[4] { 7, 3, 2, 1 };
        setUpLeds (ledBar, true, vertical);
        ledBar.setBounds (300, 30, 30, 170);
        ledBar.setLevel (0.72f);
        meters.addAndMakeVisible (ledBar);
        int span[4] { 9, 0, 0, 0 };
        setUpLeds (ledSpan, false, span);
        ledSpan.setMode (LedMeterPeak::StereoSpan);
        ledSpan.setBounds (350, 60, 112, 24);
        ledSpan.setLevel (0.5f);
        meters.addAndMakeVisible (ledSpan);
        int stereo[4] { 9, 0, 0, 0 };
        setUpLeds (ledStereo, false, stereo);
        ledStereo.setMode (LedMeterPeak::Stereo);
        ledStereo.setBounds (350, 120, 112, 24);
        ledStereo.setLevel (0.3f);
        meters.addAndMakeVisible (ledStereo);
        captions.add (new Caption (meters, "LedMeterPeak", { 290, 200, 180, 16 }));

        analog.setBackgroundImage (analogFace());
        // The same hinge point as in analogFace, in the picture's coordinates. The component is
        // 200 x 120 like the picture, so both coordinate systems agree.
        analog.setHingePoint (100.0f, 110.0f);
        // The needle's end positions lie at the outermost angles of the printed scale, -0.8 and
        // 0.8. The radius of 88 lets the tip stop just short of the marks' outer ends at 90.
        analog.setMinPoint (juce::Point<float> (100.0f, 110.0f).getPointOnCircumference (88.0f, -0.8f));
        analog.setMaxPoint (juce::Point<float> (100.0f, 110.0f).getPointOnCircumference (88.0f, 0.8f));
        analog.setIndicatorThickness (2.0f);
        analog.setShadowOn (true);
        analog.setColour (AnalogMeter::indicatorColourId, juce::Colour (0xFF202020));
        // The same -20 to 0 that analogFace prints, so -7 stands at a proportion of 0.65.
        MeterScale vu (-20.0, 0.0);
        vu.addPoint (-20.0, 0.0);
        vu.addPoint (0.0, 1.0);
        analog.setRange (vu);
        analog.setValueImmediately (-7.0f);
        analog.setBounds (500, 50, 200, 120);
        meters.addAndMakeVisible (analog);
        captions.add (new Caption (meters, "AnalogMeter", { 500, 200, 200, 16 }));

        // An uneven scale: the lower 30 units, up to -20, share 45 % of the bar, and the upper 25
        // units get the remaining 55 %. Levels near the top are therefore spread out more.
        MeterScale level (-50.0, 5.0);
        level.addPoint (-50.0, 0.0);
        level.addPoint (-20.0, 0.45);
        level.addPoint (5.0, 1.0);
        for (int i = 0; i < 2; ++i)
        {
            auto* m = lambdaMeters.add (new LambdaMeter (i == 0 ? "L" : "R"));
            m->setValueMapping (level);
            m->setPaintFunction ([] (LambdaMeter* meter, juce::Graphics& g) {
                const auto r = meter->getLocalBounds().toFloat();
                g.setColour (juce::Colour (0xFF191414));
                g.fillRoundedRectangle (r, 3.0f);
                // The mapping is a function object that can be empty. Calling an empty one would
                // throw, so the meter then shows only its dark background.
                const auto toProportion = meter->getValueToProportionFunction();
                if (! toProportion)
                    return;
                const float p = toProportion (meter->getValue());
                const float peak = toProportion (meter->getSecondValue());
                // The gradient spans the full height of the meter and not just the filled part, so
                // a given height has the same colour at any level.
                juce::ColourGradient fill (accentDeep, 0.0f, r.getBottom(), accent, 0.0f, r.getY(), false);
                g.setGradientFill (fill);
                // Moving the top edge keeps the bottom in place, so the bar grows upwards: with p
                // at 0.5 and a height of 170 it starts at y 85.
                g.fillRoundedRectangle (r.withTop (r.getBottom() - r.getHeight() * p), 3.0f);
                g.setColour (juce::Colours::white);
                g.fillRect (r.withTop (r.getBottom() - r.getHeight() * peak).withHeight (2.0f));
            });
            m->setValue (i == 0 ? -9.0f : -14.0f);
            m->setSecondValue (i == 0 ? -4.0f : -8.0f);
            m->setBounds (740 + i * 26, 30, 18, 170);
            meters.addAndMakeVisible (m);
        }
        captions.add (new Caption (meters, "LambdaMeter", { 720, 200, 80, 16 }));

        // A painted slider: the bottom section's style of control.
        brightness.setSliderStyle (juce::Slider::LinearHorizontal);
        brightness.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The range has to come before the value. A slider limits a new value to the range it has
        // at that moment, and 35 lies outside JUCE's default of 0 to 10.
        brightness.setRange (0.0, 100.0);
        brightness.setValue (35.0);
        brightness.setValueToText ([] (float v) { return juce::String (juce::roundToInt (v)) + " %"; });
        // Draws the track, the filled part, the thumb and the value text, since the slider has no
        // text box of its own. The test works out where to press from this geometry, so a change
        // here has to be repeated there.
        brightness.setPaintFunction ([] (LambdaSlider* s, juce::Graphics& g) {
            const auto r = s->getLocalBounds().toFloat().reduced (2.0f);
            // For bounds of 270 x 40 the track runs from x 10 to 260, centred on y 20. The 16
            // pixels taken off leave 8 at each end, enough for the thumb's radius of 7 at both
            // extremes.
            const auto track = r.withSizeKeepingCentre (r.getWidth() - 16.0f, 6.0f);
            g.setColour (juce::Colour (0xFF191414));
            g.fillRoundedRectangle (track, 3.0f);
            // A value of 35 out of 100 gives 10 + 250 * 0.35 = 97.5, the centre of the thumb.
            const float x = track.getX() + track.getWidth() * (float) s->valueToProportionOfLength (s->getValue());
            g.setColour (s->isEnabled() ? accent : textColour.withAlpha (0.4f));
            g.fillRoundedRectangle (track.withRight (x), 3.0f);
            // The thumb is white at rest, takes the accent colour while the button is held and
            // turns to faded grey when disabled. The "dragged" and "disabled" pictures show the
            // last two.
            g.setColour (s->isEnabled() ? (s->isMouseButtonDown() ? accent : juce::Colours::white) : textColour.withAlpha (0.5f));
            g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ x, r.getCentreY() }));
            g.setColour (textColour);
            g.setFont (roboto (12.0f));
            // Trimming all but 14 pixels of the height leaves a strip along the top for the text,
            // above the track.
            g.drawText (s->getTextFromValue (s->getValue()), r.withTrimmedBottom (r.getHeight() - 14.0f), juce::Justification::centredRight);
        });
        brightness.setBounds (830, 60, 270, 40);
        meters.addAndMakeVisible (brightness);
        captions.add (new Caption (meters, "LambdaSlider", { 830, 110, 270, 16 }));

        shadow.setBounds (830, 140, 270, 50);
        meters.addAndMakeVisible (shadow);
        captions.add (new Caption (meters, "ShadowGradient", { 830, 200, 270, 16 }));
    }

    void buildButtons()
    {
        addSection (buttons, { 10, 240, 1120, 200 });

        // These icons are destroyed when buildButtons returns, while the states button lives on,
        // so nothing may refer to them afterwards.
        const auto red = stateIcon (juce::Colour (0xFFE0403A), 0), green = stateIcon (juce::Colour (0xFF3CCB5A), 3),
                   blue = stateIcon (accent, 4);
        // The first argument is the number by which setState and the test select a state: 0 is the
        // red circle, 1 the green triangle, 2 the blue square.
        states.addState (0, red.get());
        states.addState (1, green.get());
        states.addState (2, blue.get());
        states.setBounds (30, 50, 40, 40);
        buttons.addAndMakeVisible (states);
        states.setState (1);
        captions.add (new Caption (buttons, "MultipleStates", { 10, 100, 80, 16 }));

        imageStates.setImages ({ buttonImage (juce::Colour (0xFF444444), "Off"), buttonImage (accentDeep, "On"),
                                 buttonImage (juce::Colour (0xFFC53F3F), "Solo") });
        imageStates.setBounds (110, 54, 96, 32);
        buttons.addAndMakeVisible (imageStates);
        captions.add (new Caption (buttons, "MultipleStatesImage", { 100, 100, 116, 16 }));

        // The icon is a temporary that is freed at the end of this statement, so its pointer is
        // good for the length of the call only.
        resizable.setImages (stateIcon (textColour, 5).get());
        resizable.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF333333));
        resizable.setIconMargin (6.0f);
        resizable.setBounds (240, 46, 48, 48);
        buttons.addAndMakeVisible (resizable);
        captions.add (new Caption (buttons, "ResizableIcon", { 224, 100, 80, 16 }));

        const char* names[] = { "Normal", "Over", "Down", "Disabled" };
        for (int i = 0; i < 4; ++i)
        {
            auto* b = imageButtons.add (new ImageButton (names[i]));
            // All four buttons get identical pictures. They differ only through the state forced
            // on each one below, which makes the states easy to compare side by side.
            b->setImages (false, true, true, buttonImage (juce::Colour (0xFF3A3A3A), "Play"), buttonImage (juce::Colour (0xFF4A4A4A), "Play"),
                          buttonImage (accentDeep, "Play"), {}, buttonImage (accent, "Play"), {}, {}, {}, 0.5f);
            b->setBounds (320 + i * 104, 54, 96, 32);
            buttons.addAndMakeVisible (b);
            captions.add (new Caption (buttons, juce::String ("ImageButton ") + names[i], { 312 + i * 104, 100, 112, 16 }));
        }
        // The indices follow the order of the names array above. Setting the state directly shows
        // the look without any mouse input.
        imageButtons[1]->setState (juce::Button::buttonOver);
        imageButtons[2]->setState (juce::Button::buttonDown);
        imageButtons[3]->setEnabled (false);

        glowing.setPaintFunction ([] (LambdaButton* b, juce::Graphics& g) {
            // Inset by the glow's reach, which the effect draws into.
            const auto r = b->getLocalBounds().toFloat().reduced (12.0f);
            g.setColour (accent);
            g.fillRoundedRectangle (r, 6.0f);
            g.setColour (juce::Colours::white);
            g.setFont (roboto (14.0f, juce::Font::bold));
            g.drawText ("Glow", r, juce::Justification::centred);
        });
        // The fill is inset by 12, so the 120 x 60 button paints a 96 x 36 box and leaves a margin
        // for the glow. Raising the glow's size may call for a larger inset.
        glow.setGlowProperties (4, accent);
        glow.setIterations (3);
        glow.setBlurGain (1.0f);
        // A component keeps only a pointer to its effect and does not own it. The effects
        // therefore have to be members of Gallery and not locals of this method.
        glowing.setComponentEffect (&glow);
        glowing.setBounds (740, 36, 120, 60);
        buttons.addAndMakeVisible (glowing);
        captions.add (new Caption (buttons, "GlowEffect", { 740, 100, 120, 16 }));

        // Six alternating dots with a grey bar beneath. Both effect samples paint this same
        // drawing, so the differences between them come from the effects alone.
        auto stripes = [] (LambdaComponent* c, juce::Graphics& g) {
            for (int i = 0; i < 6; ++i)
            {
                g.setColour (i % 2 == 0 ? accent : juce::Colours::white);
                g.fillEllipse ((float) (6 + i * 16), 10.0f, 12.0f, 12.0f);
            }
            g.setColour (textColour);
            g.fillRect (6, 28, c->getWidth() - 12, 4);
        };
        for (auto* c : { &overlaid, &blurred })
        {
            c->setPaintFunction (stripes);
            buttons.addAndMakeVisible (*c);
        }
        overlaid.setBounds (880, 50, 104, 40);
        overlaid.setComponentEffect (&overlay);
        blurred.setBounds (1000, 50, 104, 40);
        blurred.setComponentEffect (&blur);
        captions.add (new Caption (buttons, "OverlayEffect", { 880, 100, 104, 16 }));
        captions.add (new Caption (buttons, "BlurEffect", { 1000, 100, 104, 16 }));

        // plainDrawable takes ownership at once. Adding the button to the section below only makes
        // it a child and does not transfer it.
        auto* d = new DrawableButton ("drawable", juce::DrawableButton::ImageFitted);
        plainDrawable.reset (d);
        d->setImages (stateIcon (juce::Colour (0xFFF08A24), 6).get());
        d->setBounds (30, 140, 40, 40);
        buttons.addAndMakeVisible (d);
        captions.add (new Caption (buttons, "DrawableButton", { 80, 150, 100, 16 }));
    }

    void buildDisplays()
    {
        addSection (displays, { 10, 450, 1120, 240 });

        scope.setWaveColour (juce::Colour (0xFF3CCB5A));
        scope.setBounds (20, 30, 198, 90);
        displays.addAndMakeVisible (scope);
        // One sample for each pixel of the scope's width of 198.
        std::vector<float> wave (198);
        // A sine with a period of about 52 samples (2 pi / 0.12) that fades as it goes: its height
        // falls from 0.7 at the start to about 0.33 at the last sample.
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = 0.7f * std::sin ((float) i * 0.12f) * std::exp (-(float) i / 260.0f);
        scope.setSamples (wave);
        captions.add (new Caption (displays, "TunerOscilloscope", { 20, 122, 198, 16 }));

        seismograph.setWaveColour (juce::Colour (0xFF3CCB5A));
        seismograph.setBounds (20, 140, 198, 76);
        std::vector<float> history (TunerSeismograph::historyLength, -1.0f);
        // The first 20 entries keep their -1, outside the range of the curve that follows. From
        // there the values swing by 0.25 around 0, and around 0.1 after entry 120, so the picture
        // contains a visible step.
        for (size_t i = 20; i < history.size(); ++i)
            history[i] = 0.25f * std::sin ((float) i * 0.07f) + (i > 120 ? 0.1f : 0.0f);
        seismograph.setHistory (history);
        seismograph.setActive (true);
        displays.addAndMakeVisible (seismograph);
        captions.add (new Caption (displays, "TunerSeismograph", { 20, 218, 198, 16 }));

        slicer.setSliderColour (accent);
        slicer.setSliderBackgroundColour (juce::Colour (0xFF191414));
        slicer.setRectangleColour (juce::Colours::white);
        slicer.setNumberOfBands (16);
        slicer.setBandWidth (13.0f);
        slicer.setRectangleStep (5);
        // The heights follow a sine and stay between 0.05 and 0.95, so no bar is completely empty
        // or full.
        for (int i = 0; i < 16; ++i)
            slicer.setValue (i, 0.5f + 0.45f * std::sin ((float) i * 0.8f), false);
        slicer.setBounds (250, 30, 256, 110);
        displays.addAndMakeVisible (slicer);
        captions.add (new Caption (displays, "SlicerSlider", { 250, 142, 256, 16 }));

        slicerButtons.setButtonColourOn (accent);
        slicerButtons.setButtonColourOff (juce::Colour (0xFF191414));
        slicerButtons.setRectangleColour (juce::Colour (0xFFE8D33A));
        slicerButtons.setButtonWidth (13);
        slicerButtons.setButtonHeight (13);
        slicerButtons.setRectangleStep (2);
        // Buttons 1 and 2 are left out of this list. The test later drags across them and checks
        // that they change.
        for (int i : { 0, 3, 4, 6 })
            slicerButtons.setButtonState (i, true, false);
        slicerButtons.setBounds (250, 170, 256, 24);
        displays.addAndMakeVisible (slicerButtons);
        captions.add (new Caption (displays, "SlicerButton", { 250, 200, 256, 16 }));

        delay.setBackgroundColour (juce::Colour (0xFF191414));
        delay.setBandColour (textColour);
        delay.setBandSelectedColour (accent);
        delay.setBandDivisorColour (juce::Colour (0xFF555555));
        delay.setBandWidth (4);
        delay.setBounds (540, 30, 300, 180);
        displays.addAndMakeVisible (delay);
        captions.add (new Caption (displays, "DelayGraph", { 540, 214, 300, 16 }));

        waveDisplay.setWaveColour (accent);
        waveDisplay.setFrequency (2.0f);
        waveDisplay.setAmplitude (0.8f);
        waveDisplay.setBounds (870, 30, 230, 180);
        displays.addAndMakeVisible (waveDisplay);
        captions.add (new Caption (displays, "WaveDisplayer", { 870, 214, 230, 16 }));
    }

    // Paints the panel and its children into an image at scale 1, so a pixel's position in the
    // picture equals its position on the panel. This needs no window, which is why the first
    // pictures can be taken before the panel is on the desktop.
    juce::Image snapshot() { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); }

    // Members are destroyed in reverse order, so the panel and the sections outlive the widgets
    // placed on them. Each widget detaches itself from its parent as it goes.
    LambdaComponent panel;
    ModalHolder holder;
    Section meters { "Meters" }, buttons { "Buttons and effects" }, displays { "Displays" };
    juce::OwnedArray<Caption> captions;

    // Declared before the meters that use it, so that it is destroyed after them.
    DefaultMeterPeakLookAndFeel peakLook;
    juce::OwnedArray<MeterPeak> peaks;
    LedMeterPeak ledBar, ledSpan, ledStereo;
    AnalogMeter analog;
    juce::OwnedArray<LambdaMeter> lambdaMeters;
    LambdaSlider brightness { "Brightness" };
    ShadowGradient shadow { 0, 1.5f, juce::Colours::black.withAlpha (0.9f) };

    MultipleStatesButton states;
    MultipleStatesImageButton imageStates { "states" };
    ResizableIconDrawableButton resizable { "icon" };
    juce::OwnedArray<ImageButton> imageButtons;
    LambdaButton glowing { "glow" };
    GlowEffect glow;
    LambdaComponent overlaid, blurred;
    OverlayEffect overlay;
    BlurEffect blur { 3 };
    std::unique_ptr<DrawableButton> plainDrawable;

    TunerOscilloscope scope;
    TunerSeismograph seismograph;
    SlicerSlider slicer;
    SlicerButton slicerButtons;
    DelayGraph delay;
    WaveDisplayer waveDisplay;
};

juce::File galleryFile (const juce::String& name)
{
    return juce::File (QEL_GALLERY_DIR).getChildFile ("gallery-" + name + ".png");
}

// Writes one picture. The ASSERT inside leaves only this function, so a file that cannot be opened
// fails the test but lets it carry on with the remaining states.
void save (const juce::Image& image, const juce::String& name)
{
    const auto file = galleryFile (name);
    // JUCE's file stream continues at the end of an existing file. Without the delete, a second
    // run would append its picture behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Mouse input as the window system delivers it, through the peer.
struct Pointer
{
    // Only a reference, so a Pointer may be used only while the panel is on the desktop and its
    // peer exists.
    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // Each event is stamped 20 ms after the one before, so the times rise steadily however
        // fast the test runs.
        time += 20;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }
    // JUCE tells moves, presses, drags and releases apart by comparing the button flags with those
    // of the previous event. That is why down and drag send the same thing, and why up is simply
    // an event without the left button flag.
    void move (juce::Point<float> at) { send (at, {}); }
    void down (juce::Point<float> at, juce::ModifierKeys extra = {}) { send (at, extra.withFlags (juce::ModifierKeys::leftButtonModifier)); }
    void drag (juce::Point<float> to, juce::ModifierKeys extra = {}) { down (to, extra); }
    void up (juce::Point<float> at, juce::ModifierKeys extra = {}) { send (at, extra); }
};

// Gives the middle of a widget in panel coordinates. The panel is itself the window, so the result
// can be passed directly to Pointer.
juce::Point<float> centreOf (juce::Component& c, juce::Component& panel)
{
    return panel.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
}
} // namespace

// One gallery goes through all the states in turn, and later steps build on what earlier ones left
// behind, such as the window, the chosen states and the values. Moving a step can change both the
// checks and the pictures after it.
TEST (Gallery, WidgetsAtRestHoveredDraggedDisabledAndUnderADialog)
{
    // The product's font for the pictures; the tests' fixed font again afterwards, however this ends.
    struct ProductFont
    {
        ProductFont() { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Roboto"); }
        ~ProductFont() { Zo::Testing::pinTestFont(); }
    } productFont;
    // Built after productFont, so it is set up with the product's font and destroyed before the
    // test font returns.
    Gallery gallery;
    auto& panel = gallery.panel;

    const auto rest = gallery.snapshot();
    save (rest, "rest");
    // The glow reaches beyond the button's own fill.
    const auto glowAt = gallery.panel.getLocalPoint (&gallery.glowing, juce::Point<int> (6, 30));
    // The point (6, 30) is in the 12 pixel margin to the left of the button's fill. Without the
    // glow, the plain box colour would show there.
    EXPECT_NE (rest.getPixelAt (glowAt.x, glowAt.y), boxColour);

    // Hovered: every button shows its over picture.
    for (auto* b : gallery.imageButtons)
        if (b->isEnabled())
            b->setState (juce::Button::buttonOver);
    gallery.states.getDrawableButton().setState (juce::Button::buttonOver);
    gallery.resizable.setState (juce::Button::buttonOver);
    save (gallery.snapshot(), "hovered");
    for (auto* b : gallery.imageButtons)
        b->setState (juce::Button::buttonNormal);
    // The loop above returned every image button to normal, so the pressed one is set again. The
    // one named "Over" stays normal from here on.
    gallery.imageButtons[2]->setState (juce::Button::buttonDown);

    // Dragged, through a real window: paint the slicer bars, switch slicer
    // buttons along a drag, drag the slider, cycle the image states, and let
    // the needle move so that it leaves its wedge.
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* peer = panel.getPeer();
    // This has to stop the test, since the Pointer below is built on the peer.
    ASSERT_NE (peer, nullptr);
    Pointer pointer { *peer };

    // The widget's top left corner in panel coordinates, to which the positions within the widget
    // are added.
    const auto slicerOrigin = panel.getLocalPoint (&gallery.slicer, juce::Point<int>()).toFloat();
    pointer.move (slicerOrigin + juce::Point<float> (3.0f, 100.0f));
    // The press lands low in the first band, at y 100, and the first drag then jumps up to y 11.
    // The check on band 0 thus shows that dragging replaces the value set by the press.
    pointer.down (slicerOrigin + juce::Point<float> (3.0f, 100.0f));
    for (int x = 3; x < 250; x += 8)
        pointer.drag (slicerOrigin + juce::Point<float> ((float) x, 10.0f + (float) x * 0.35f));
    pointer.up (slicerOrigin + juce::Point<float> (249.0f, 95.0f));
    // The top of the 110 pixel high slider stands for 1, so y 11 gives 1 - 11 / 110 = 0.9. A
    // second drag event at x 11 is slightly lower, about 0.87, which the tolerance allows for.
    EXPECT_NEAR (gallery.slicer.getValue (0), 1.0f - 11.0f / 110.0f, 0.05f);
    // The drag ends near y 95, which is about 0.14. The steps of 8 pixels are half of a band's
    // share of the width (256 / 16), so no band is skipped.
    EXPECT_LT (gallery.slicer.getValue (15), 0.3f);

    const auto buttonsOrigin = panel.getLocalPoint (&gallery.slicerButtons, juce::Point<int>()).toFloat();
    const bool wasOn = gallery.slicerButtons.getButtonState (1);
    pointer.move (buttonsOrigin + juce::Point<float> (31.0f, 8.0f));
    pointer.down (buttonsOrigin + juce::Point<float> (31.0f, 8.0f));
    // Only three positions are sent, with jumps of 23 and 69 pixels between them, as happens when
    // a mouse moves quickly.
    pointer.drag (buttonsOrigin + juce::Point<float> (54.0f, 8.0f));
    pointer.drag (buttonsOrigin + juce::Point<float> (123.0f, 8.0f));
    pointer.up (buttonsOrigin + juce::Point<float> (123.0f, 8.0f));
    // The condition is never true, so this simply keeps the message loop running until the limit
    // is up and lets pending messages be handled before the checks.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_NE (gallery.slicerButtons.getButtonState (1), wasOn);
    EXPECT_TRUE (gallery.slicerButtons.getButtonState (2));

    const auto imageAt = centreOf (gallery.imageStates, panel);
    pointer.move (imageAt);
    pointer.down (imageAt);
    pointer.up (imageAt);
    // The button began in state 0, so a single click moves it on to state 1.
    EXPECT_EQ (gallery.imageStates.getState(), 1);

    const auto sliderOrigin = panel.getLocalPoint (&gallery.brightness, juce::Point<int>()).toFloat();
    // The thumb's centre as the paint function of brightness places it: the track starts at 10, is
    // 250 long and the value is 35 %.
    const auto thumb = sliderOrigin + juce::Point<float> (10.0f + 250.0f * 0.35f, 20.0f);
    pointer.move (thumb);
    pointer.down (thumb);
    pointer.drag (thumb + juce::Point<float> (2.0f, 0.0f)); // inside JUCE's drag threshold
    pointer.drag (thumb + juce::Point<float> (80.0f, 0.0f));
    // 50 lies 37.5 pixels to the right of the start. The drag of 80 would reach about 67, so the
    // check holds even if the slider swallows the first few pixels.
    EXPECT_GT (gallery.brightness.getValue(), 50.0);
    gallery.analog.setValue (-1.0f); // moved since its last paint: the wedge shows
    gallery.slicer.repaint();
    // Taken before the mouse button is released, so the slider is painted in its pressed look.
    save (gallery.snapshot(), "dragged");
    pointer.up (thumb + juce::Point<float> (80.0f, 0.0f));
    gallery.analog.setValueImmediately (-1.0f);

    // The states menu, opened by a click in the window, chosen from its pictures.
    gallery.states.setUsePopupMenu (true);
    gallery.states.setPopupPlacement (1);
    const auto statesAt = centreOf (gallery.states, panel);
    pointer.move (statesAt);
    pointer.down (statesAt);
    pointer.up (statesAt);
    using MenuItem = MultipleStatesButton::MenuItem;
    // The menu needs the message loop to run before it appears, with one item for each of the
    // three states added. The test has to stop if they are missing, because the items are accessed
    // by index below.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return Zo::Testing::findOnDesktop<MenuItem>().size() == 3; }, 5000));
    auto items = Zo::Testing::findOnDesktop<MenuItem>();
    auto* menuWindow = items[0]->getTopLevelComponent();
    // Compared in screen coordinates, since the menu and the panel are separate windows.
    EXPECT_GT (menuWindow->getScreenY(), gallery.states.getScreenY()); // opens below the button
    save (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 1.0f), "menu");
    // triggerClick only posts the click, so the new state arrives once messages are pumped. Item 2
    // stands for the last state added, the blue square.
    items[2]->getButton().triggerClick();
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return (int) gallery.states.getValueObject().getValue() == 2; }, 5000));
    // Waits for the menu to go away so that it cannot get in the way of the following steps. The
    // pointers in items must not be used after this.
    Zo::Testing::pumpMessagesUntil ([] { return Zo::Testing::findOnDesktop<MenuItem>().empty(); }, 5000);

    // Disabled: the whole panel.
    for (auto* section : { (juce::Component*) &gallery.meters, (juce::Component*) &gallery.buttons, (juce::Component*) &gallery.displays })
        section->setEnabled (false);
    // Disabling a section is enough to disable everything in it, because JUCE counts a component
    // as enabled only if its parents are too.
    save (gallery.snapshot(), "disabled");
    // Widgets keep their own setting under a disabled parent, so the image button disabled in
    // buildButtons stays disabled after this.
    for (auto* section : { (juce::Component*) &gallery.meters, (juce::Component*) &gallery.buttons, (juce::Component*) &gallery.displays })
        section->setEnabled (true);

    // A dialog over the dimmed holder; a click beside it reaches the dimming.
    auto* dialog = new Dialog();
    dialog->showModalWindow (&gallery.holder, true);
    const auto withDialog = gallery.snapshot();
    save (withDialog, "dialog");
    // Centred on the 1140 x 700 panel: (1140 - 449) / 2 = 345.5 and (700 - 217) / 2 = 241.5, both
    // rounded up.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (346, 242, 449, 217));
    // (30, 30) is within the meters section but well away from the dialog, so the dimming must be
    // what lies on top there.
    EXPECT_EQ (panel.getComponentAt (30, 30), &dialog->getDimmingLayer());
    // The point (5, 5) is outside all sections, where the bare panel colour of 27 shows. Dimmed to
    // about half, that becomes 13.
    EXPECT_TRUE (Zo::Testing::near (withDialog.getPixelAt (5, 5), juce::Colour ((juce::uint8) 13, (juce::uint8) 13, (juce::uint8) 13), 2));
    struct Presses : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { ++count; }
        int count = 0;
    } onLayer, onMeters;
    dialog->getDimmingLayer().addMouseListener (&onLayer, false);
    // The true includes all children of the section, so a press that slipped through to any meter
    // would be counted too.
    gallery.meters.addMouseListener (&onMeters, true);
    pointer.move ({ 30.0f, 30.0f });
    pointer.down ({ 30.0f, 30.0f });
    pointer.up ({ 30.0f, 30.0f });
    EXPECT_EQ (onLayer.count, 1);
    EXPECT_EQ (onMeters.count, 0);
    // The listeners are locals of this test and have to be removed before they go out of scope.
    // The dimming layer's is taken off while the dialog is still open.
    gallery.meters.removeMouseListener (&onMeters);
    dialog->getDimmingLayer().removeMouseListener (&onLayer);
    // Clicking on the dimming must not have closed the dialog.
    EXPECT_TRUE (gallery.holder.hasModalWindows());
    dialog->closeModalWindow();

    // Destroys the peer, so pointer must not be used after this line.
    panel.removeFromDesktop();
}

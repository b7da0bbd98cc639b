/*
 * Lets a linear slider be dragged only by its thumb, and supplies the look-and-feels that place,
 * draw and hit-test that thumb. A left press asks the look-and-feel whether it landed on the
 * thumb; the answer is kept in thumbHit and decides whether juce::Slider sees the press, its drags
 * and its release. The image look-and-feel uses the thumb size for layout, drawing and hit testing
 * alike, and the slider's resized() derives the drag length from it. Layout code computes the text
 * box and the track first and lets fixed bounds, where set, replace them.
 */
#include "toolkit/widgets/sliders/Slider.h"
#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/sliders/SliderLabel.h"

#include <cmath>

namespace Zo::Pim
{

Slider::Slider()
    : SliderBase (LinearVertical, 60, 15)
{
    // Confines the reset gesture to left presses on the thumb. The filter reads thumbHit when it
    // is called, so it must be asked after mouseDown() has judged the press.
    ctrlClickReset.setPressFilter ([this] (const juce::MouseEvent& e) { return e.mods.isLeftButtonDown() && thumbHit; });
}

Slider::Slider (const juce::String& componentName)
    : Slider()
{
    setName (componentName);
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    // Both flags are cleared before the button test, so a press with another button cannot inherit
    // the state of an earlier one.
    moved = false;
    thumbHit = false;
    if (! e.mods.isLeftButtonDown())
        return;

    // Without one of the toolkit's look-and-feels there is no thumb test to ask, so a left press
    // anywhere counts as a hit.
    if (auto* lf = dynamic_cast<GenericSliderLookAndFeel*> (&getLookAndFeel()))
        thumbHit = lf->hitTestThumb (e.getPosition(), *this);
    else
        thumbHit = true;

    if (thumbHit)
        juce::Slider::mouseDown (e);
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    // Travel is recorded even for drags that are not passed on, since mouseUp() uses it to tell a
    // click from a drag.
    moved = moved || CtrlClickReset::hasTravelled (e);
    if (e.mods.isLeftButtonDown() && thumbHit && e.getDistanceFromDragStart() > 0)
        juce::Slider::mouseDrag (e);
}

void Slider::mouseUp (const juce::MouseEvent& e)
{
    moved = moved || CtrlClickReset::hasTravelled (e);
    // JUCE's slider hears the release only of a press it has seen.
    if (e.mods.isLeftButtonDown() && thumbHit)
        juce::Slider::mouseUp (e);
    thumbHit = thumbHit && ! e.mods.isLeftButtonDown();

    // A Ctrl-click belongs to the reset gesture, which runs after this.
    if (clickSteps (e, moved))
        stepValue();
}

void Slider::resized()
{
    juce::Slider::resized();

    auto* lf = dynamic_cast<SliderImageLookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return;

    // The thumb's centre travels the length the thumb leaves free: dragging
    // that far covers the whole range, relative to where the press was.
    int free = 0;
    if (getSliderStyle() == LinearVertical)
        free = getHeight() - lf->getSliderSize().y;
    else if (getSliderStyle() == LinearHorizontal)
        free = getWidth() - lf->getSliderSize().x;
    else
        return;

    // A height of 200 with a thumb 40 high leaves 160 px for the whole range. Snapping has to be
    // off, because a snapping linear slider follows the pointer's absolute position and ignores
    // the drag sensitivity. A thumb size set later counts from the next resized().
    if (free > 0)
    {
        setMouseDragSensitivity (free);
        setSliderSnapsToMousePosition (false);
    }
}

//==============================================================================
GenericSliderLookAndFeel::GenericSliderLookAndFeel()
{
    // The ids come from different enums, so they are cast to int to give the list a single type.
    for (auto id : { (int) juce::Label::textColourId, (int) juce::Label::textWhenEditingColourId,
                     (int) juce::TextEditor::textColourId, (int) juce::TextEditor::highlightedTextColourId })
        setColour (id, juce::Colour (0xFFFFFFFF));
    for (auto id : { (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                     (int) juce::Label::backgroundWhenEditingColourId, (int) juce::Label::outlineWhenEditingColourId,
                     (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                     (int) juce::TextEditor::focusedOutlineColourId, (int) juce::TextEditor::shadowColourId })
        setColour (id, juce::Colour (0x00000000));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF808080));
}

// The limits are only stored here and are read when a text box is created, so a box that already
// exists keeps its old ones.
void GenericSliderLookAndFeel::setTextBoxRestrictions (int maxLength, const juce::String& allowedCharacters)
{
    textBoxMaxLength = maxLength;
    textBoxAllowedCharacters = allowedCharacters;
}

// The whole component counts as the thumb here; SliderImageLookAndFeel narrows this to the visible
// pixels of its image.
bool GenericSliderLookAndFeel::hitTestThumb (juce::Point<int> point, juce::Component& slider)
{
    return slider.getLocalBounds().contains (point);
}

// The slider that asks for the label takes ownership of it. The initial text is set without
// notification, so it is not taken for an edit by the user.
juce::Label* GenericSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new SliderLabel();
    label->setFont (font);
    label->setMaxLength (textBoxMaxLength);
    label->setAllowedCharacters (textBoxAllowedCharacters);
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    return label;
}

juce::Rectangle<int> GenericSliderLookAndFeel::computeTextBox (juce::Slider& slider, bool offsetFromEdge) const
{
    const auto W = slider.getWidth();
    const auto H = slider.getHeight();
    // The box never exceeds the component. A 60 x 15 box below a 100 x 200 slider lands at x =
    // (100 - 60) / 2 = 20 and y = 200 - 15 = 185, before the offset is added.
    const auto w = juce::jmin (W, slider.getTextBoxWidth());
    const auto h = juce::jmin (H, slider.getTextBoxHeight());
    juce::Point<int> at;
    switch (slider.getTextBoxPosition())
    {
        case juce::Slider::TextBoxLeft:
            at = { 0, (H - h) / 2 };
            break;
        case juce::Slider::TextBoxRight:
            at = { W - w, (H - h) / 2 };
            break;
        case juce::Slider::TextBoxAbove:
            at = { (W - w) / 2, 0 };
            break;
        case juce::Slider::TextBoxBelow:
            at = { (W - w) / 2, H - h };
            break;
        case juce::Slider::NoTextBox:
        default:
            if (! offsetFromEdge)
                return {};
            break;
    }
    return { at.x + textBoxOffset.x, at.y + textBoxOffset.y, w, h };
}

// Each fixed rectangle replaces its computed counterpart independently; an empty one means that
// the computed bounds stand.
juce::Slider::SliderLayout GenericSliderLookAndFeel::applyFixedBounds (juce::Slider::SliderLayout layout) const
{
    if (! textBoxBounds.isEmpty())
        layout.textBoxBounds = textBoxBounds;
    if (! sliderBounds.isEmpty())
        layout.sliderBounds = sliderBounds;
    return layout;
}

// The slider area is the full component and is not reduced by the text box, unlike in the image
// version.
juce::Slider::SliderLayout GenericSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return applyFixedBounds ({ slider.getLocalBounds(), computeTextBox (slider, false) });
}

//==============================================================================
void SliderImageLookAndFeel::setSliderImage (const juce::Image& image, juce::Rectangle<int> area)
{
    // An invalid image is ignored, so the previous thumb stays in use.
    if (! image.isValid())
        return;
    thumbImage = image;
    imageArea = area.getWidth() > 0 && area.getHeight() > 0 ? area : image.getBounds();
}

void SliderImageLookAndFeel::setSliderSize (int width, int height) noexcept
{
    thumbWidth = width;
    thumbHeight = height;
}

// Half the longer side of the thumb, but at least 5: a 30 x 12 thumb gives 15. getSliderLayout()
// keeps this much free at both ends of the track.
int SliderImageLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return juce::jmax (5, thumbWidth / 2, thumbHeight / 2);
}

namespace
{
    // The integer nearest to x, halves upward.
    int nearest (double x) { return (int) std::floor (x + 0.5 + 1.5e-8); }
} // namespace

bool SliderImageLookAndFeel::hitTestThumb (juce::Point<int> point, juce::Component& component)
{
    auto* slider = dynamic_cast<juce::Slider*> (&component);
    if (! thumbImage.isValid() || slider == nullptr || thumbWidth <= 0 || thumbHeight <= 0)
        return false;

    // Across the track the thumb is centred on the slider rectangle, as it
    // is drawn; with a text box that is not the middle of the component.
    const auto position = slider->getPositionOfValue (slider->getValue());
    const auto track = getSliderLayout (*slider).sliderBounds.toDouble();
    juce::Point<double> centre;
    if (slider->getSliderStyle() == juce::Slider::LinearVertical)
        centre = { track.getX() + track.getWidth() * 0.5 + thumbOffset.x, position + thumbOffset.y };
    else if (slider->getSliderStyle() == juce::Slider::LinearHorizontal)
        centre = { position + thumbOffset.x, track.getY() + track.getHeight() * 0.5 + thumbOffset.y };

    // The corner is cut to whole pixels just as in drawLinearSliderThumb(), so that the tested
    // rectangle matches the drawn one.
    const auto left = (int) (centre.x - thumbWidth * 0.5);
    const auto top = (int) (centre.y - thumbHeight * 0.5);
    if (point.x < left || point.x >= left + thumbWidth || point.y < top || point.y >= top + thumbHeight)
        return false;

    // Maps the point from the drawn size to the image's own pixels: 10 px into a 32 px thumb is
    // column 20 of a 64 px image. Rounding can reach the width itself, as with 39 px into a 40 px
    // thumb and a 10 px image, where 9.75 becomes 10, hence the cap at the last column.
    const auto x = juce::jmin (thumbImage.getWidth() - 1, nearest ((double) thumbImage.getWidth() * (point.x - left) / thumbWidth));
    const auto y = juce::jmin (thumbImage.getHeight() - 1, nearest ((double) thumbImage.getHeight() * (point.y - top) / thumbHeight));
    // Nearly transparent pixels, such as soft edges, let the press through: an alpha of 77 out of
    // 255 counts as a hit, 76 does not.
    return thumbImage.getPixelAt (x, y).getFloatAlpha() > 0.3f;
}

// With fillAlpha set, the image serves only as a mask through which the current colour or brush is
// painted.
void SliderImageLookAndFeel::drawThumbImage (juce::Graphics& g, juce::Rectangle<int> source, juce::Rectangle<int> destination, bool fillAlpha)
{
    g.drawImage (thumbImage, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight(), fillAlpha);
}

// Draws the thumb alone and no track, so a track has to come from whatever lies behind the slider.
void SliderImageLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                               float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void SliderImageLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                                    float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::Point<float> centre;
    if (style == juce::Slider::LinearVertical)
        centre = { (float) x + (float) width * 0.5f + (float) thumbOffset.x, sliderPos + (float) thumbOffset.y };
    else if (style == juce::Slider::LinearHorizontal)
        centre = { sliderPos + (float) thumbOffset.x, (float) y + (float) height * 0.5f + (float) thumbOffset.y };
    else
        return;

    if (! thumbImage.isValid())
    {
        // Without an image a sphere stands in, slightly smaller than the reserved space: a radius
        // of 20 gives a diameter of 36.
        const auto diameter = 2.0f * (float) (getSliderThumbRadius (slider) - 2);
        drawGlassSphere (g, centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter,
                         slider.findColour (juce::Slider::thumbColourId), 0.5f);
        return;
    }

    const juce::Rectangle<int> destination ((int) (centre.x - (float) thumbWidth * 0.5f), (int) (centre.y - (float) thumbHeight * 0.5f),
                                            thumbWidth, thumbHeight);
    const auto source = thumbImage.getBounds();
    if (slider.isEnabled())
    {
        drawThumbImage (g, source, destination, false);
        return;
    }
    // An opaque tint would hide the image wherever the image is solid, so the plain image is drawn
    // only under a tint that lets it show. A fully transparent tint skips the second pass and
    // leaves the plain image.
    if (! disabledTint.isOpaque())
    {
        // drawImage() applies the opacity currently set on g, which may be left over from earlier
        // drawing.
        g.setOpacity (1.0f);
        drawThumbImage (g, source, destination, false);
    }
    if (! disabledTint.isTransparent())
    {
        g.setColour (disabledTint);
        drawThumbImage (g, source, destination, true);
    }
}

juce::Slider::SliderLayout SliderImageLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto r = getSliderThumbRadius (slider);
    const auto W = slider.getWidth();
    const auto H = slider.getHeight();
    const auto style = slider.getSliderStyle();
    juce::Slider::SliderLayout layout;

    if (slider.getTextBoxPosition() == juce::Slider::NoTextBox)
    {
        // The thumb's centre moves along this rectangle, so the radius is kept free at both ends:
        // height 200 and radius 20 give a track from 20 to 180, and a 40 px thumb just reaches the
        // edges.
        if (style == juce::Slider::LinearVertical)
            layout.sliderBounds = { 0, r, juce::jmax (0, W), juce::jmax (0, H - 2 * r) };
        else if (style == juce::Slider::LinearHorizontal)
            layout.sliderBounds = { r, 0, juce::jmax (0, W - 2 * r), juce::jmax (0, H) };
        return applyFixedBounds (layout);
    }

    const auto box = computeTextBox (slider, true);
    const auto ox = getTextBoxOffset().x;
    const auto oy = getTextBoxOffset().y;
    auto area = slider.getLocalBounds();
    switch (slider.getTextBoxPosition())
    {
        case juce::Slider::TextBoxLeft:
            // The track gives way to the box where it really lies: a 60 px box shifted right by 5
            // takes 65 px. On the right and at the bottom the sign flips, since there a positive
            // offset pushes the box outward. Negative results count as 0.
            area.removeFromLeft (juce::jmax (0, box.getWidth() + ox));
            break;
        case juce::Slider::TextBoxRight:
            area.removeFromRight (juce::jmax (0, box.getWidth() - ox));
            break;
        case juce::Slider::TextBoxAbove:
            area.removeFromTop (juce::jmax (0, box.getHeight() + oy));
            break;
        case juce::Slider::TextBoxBelow:
            area.removeFromBottom (juce::jmax (0, box.getHeight() - oy));
            break;
        case juce::Slider::NoTextBox:
        default:
            break;
    }
    if (style == juce::Slider::LinearVertical)
        area = area.withTrimmedTop (r).withTrimmedBottom (r);
    else if (style == juce::Slider::LinearHorizontal)
        area = area.withTrimmedLeft (r).withTrimmedRight (r);

    layout.sliderBounds = area;
    layout.textBoxBounds = box;
    // Applied last, so fixed bounds win over everything computed above, including the margins for
    // the thumb.
    return applyFixedBounds (layout);
}

} // namespace Zo::Pim

/*
 * Lays a slider out as a knob square and a text box, and in the image class paints the knob as one
 * frame picked by the slider's value. Layout, drawing and hit tests share getKnobBounds(), so what
 * is seen and what takes the mouse move together. In the image class the value gives a frame
 * index, the index gives an image and a source rectangle, and frameListMode tells whether that
 * image is an entry of a list or the whole strip. Loading sets the counts and the mode as one
 * step, and the later lookups rely on them agreeing.
 */
#include "toolkit/widgets/sliders/GenericKnobLookAndFeel.h"
#include "toolkit/core/ImageLoader.h"
#include "toolkit/core/SafeImage.h"
#include "toolkit/widgets/sliders/Knob.h"

namespace Zo::Pim
{

GenericKnobLookAndFeel::GenericKnobLookAndFeel()
{
    // Label and editor get the same text and background colours, so the value keeps its look when
    // it turns into an editor.
    setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00000000));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF808080));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
}

void GenericKnobLookAndFeel::setTextBoxInputRestrictions (int maxLength, const juce::String& allowedCharacters)
{
    textBoxMaxLength = maxLength;
    textBoxAllowedCharacters = allowedCharacters;
}

void GenericKnobLookAndFeel::setTextBoxBackgroundColour (juce::Colour colour)
{
    setColour (juce::Label::backgroundColourId, colour);
    setColour (juce::TextEditor::backgroundColourId, colour);
}

void GenericKnobLookAndFeel::setTextBoxOutlineColour (juce::Colour colour)
{
    setColour (juce::Label::outlineColourId, colour);
    setColour (juce::TextEditor::outlineColourId, colour);
}

void GenericKnobLookAndFeel::setTextBoxTextColour (juce::Colour colour)
{
    setColour (juce::Label::textColourId, colour);
    setColour (juce::Label::textWhenEditingColourId, colour);
    setColour (juce::TextEditor::textColourId, colour);
    // At full strength contrasting() gives black for a bright colour and white for a dark one, so
    // white text turns black while it is selected.
    setColour (juce::TextEditor::highlightedTextColourId, colour.contrasting (1.0f));
}

void GenericKnobLookAndFeel::setTextBoxHighlightColour (juce::Colour colour)
{
    setColour (juce::TextEditor::highlightColourId, colour);
}

namespace
{
    // The text box size a slider asks for, limited to the slider.
    juce::Point<int> textBoxSize (const juce::Slider& slider)
    {
        // Knob and text box layout both use this limited size. A box asking for 60 pixels on a
        // slider 40 pixels wide counts as 40.
        return { juce::jmin (slider.getWidth(), slider.getTextBoxWidth()),
                 juce::jmin (slider.getHeight(), slider.getTextBoxHeight()) };
    }
} // namespace

// Without a fixed area the knob is the largest square that fits beside the text box, centred in
// its room and then shifted by the offset, which never resizes it. A 100 x 120 slider with a 40 x
// 20 box below leaves 100 x 100, so the knob is 100 pixels square at (0, 0).
juce::Rectangle<int> GenericKnobLookAndFeel::getKnobBounds (juce::Component& component)
{
    if (isSet (knobArea))
        return knobArea;

    auto w = component.getWidth();
    auto h = component.getHeight();
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
    {
        const auto box = textBoxSize (*slider);
        switch (slider->getTextBoxPosition())
        {
            case juce::Slider::TextBoxLeft:
            case juce::Slider::TextBoxRight:
                w = juce::jmax (0, w - box.x);
                break;
            case juce::Slider::TextBoxAbove:
            case juce::Slider::TextBoxBelow:
                h = juce::jmax (0, h - box.y);
                break;
            case juce::Slider::NoTextBox:
            default:
                break;
        }
    }
    const auto side = juce::jmin (w, h);
    return { (w - side) / 2 + knobOffset.x, (h - side) / 2 + knobOffset.y, side, side };
}

// A fixed area is returned before the slider is looked at, so it holds even for NoTextBox.
// Otherwise an empty rectangle stands for "no box", and isPointOnTextBox() is then false
// everywhere. For a 40 x 20 box below on a 100 x 120 slider the result is (30, 100, 40, 20) before
// the offset.
juce::Rectangle<int> GenericKnobLookAndFeel::getTextBoxBounds (juce::Component& component)
{
    if (isSet (textBoxArea))
        return textBoxArea;

    auto* slider = dynamic_cast<juce::Slider*> (&component);
    if (slider == nullptr)
        return {};

    const auto box = textBoxSize (*slider);
    const auto w = component.getWidth();
    const auto h = component.getHeight();
    juce::Point<int> at;
    switch (slider->getTextBoxPosition())
    {
        case juce::Slider::TextBoxLeft:
            at = { 0, (h - box.y) / 2 };
            break;
        case juce::Slider::TextBoxRight:
            at = { w - box.x, (h - box.y) / 2 };
            break;
        case juce::Slider::TextBoxAbove:
            at = { (w - box.x) / 2, 0 };
            break;
        case juce::Slider::TextBoxBelow:
            at = { (w - box.x) / 2, h - box.y };
            break;
        case juce::Slider::NoTextBox:
        default:
            return {};
    }
    return { at.x + textBoxOffset.x, at.y + textBoxOffset.y, box.x, box.y };
}

bool GenericKnobLookAndFeel::isPointOnKnob (juce::Point<int> point, juce::Component& component)
{
    // The whole rectangle counts here, corners included. The call is virtual, so a subclass that
    // changes its bounds changes this test too.
    return getKnobBounds (component).contains (point);
}

bool GenericKnobLookAndFeel::isPointOnTextBox (juce::Point<int> point, juce::Component& component)
{
    return getTextBoxBounds (component).contains (point);
}

juce::Slider::SliderLayout GenericKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return { getKnobBounds (slider), getTextBoxBounds (slider) };
}

// The slider takes ownership of the returned label. Font and input limits are read at this moment,
// so changing them later does not reach labels that already exist.
juce::Label* GenericKnobLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new KnobLabel();
    label->setFont (textBoxFont);
    label->setMaxLength (textBoxMaxLength);
    label->setAllowedCharacters (textBoxAllowedCharacters);
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    return label;
}

//==============================================================================
void KnobImageLookAndFeel::setFilmStrip (const juce::Image& strip, juce::Rectangle<int> frameSize)
{
    // Returning before any field is touched keeps the previous image, counts and mode consistent
    // with each other.
    if (! strip.isValid())
        return;
    filmStrip = strip;
    // Only whole frames count: a 128 x 64 strip with 32 x 32 frames gives 4 columns, 2 rows and 8
    // frames. A frame side of 0 gives no frames instead of a division by zero.
    columns = frameSize.getWidth() > 0 ? strip.getWidth() / frameSize.getWidth() : 0;
    rows = frameSize.getHeight() > 0 ? strip.getHeight() / frameSize.getHeight() : 0;
    numFrames = columns * rows;
    frameWidth = frameSize.getWidth();
    frameHeight = frameSize.getHeight();
    // Frames loaded earlier stay in the vector, but frameImage() stops reading them from here on.
    frameListMode = false;
}

void KnobImageLookAndFeel::setFilmStrip (const juce::Image& strip, int newRows, int newColumns)
{
    if (! strip.isValid())
        return;
    filmStrip = strip;
    rows = newRows;
    columns = newColumns;
    // Both counts are tested because two negative ones would multiply to a positive number of
    // frames.
    numFrames = rows > 0 && columns > 0 ? rows * columns : 0;
    frameHeight = rows > 0 ? strip.getHeight() / rows : 0;
    frameWidth = columns > 0 ? strip.getWidth() / columns : 0;
    frameListMode = false;
}

// Without a loader, images are shared through JUCE's ImageCache under a hash of the file's path. A
// file changed on disk therefore keeps its old picture while the cache holds it. A failed load is
// not cached: it yields a null image and is tried again on the next call.
juce::Image KnobImageLookAndFeel::loadImage (const juce::String& file, ImageLoader* loader) const
{
    if (loader != nullptr)
        return loader->getImage (file);
    const juce::File imageFile (file);
    const auto key = imageFile.hashCode64();
    auto image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid())
    {
        image = Zo::Pim::loadImageFileSafely (imageFile);
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}

// The count must equal frames.size(), so this runs after the vector is filled. A list has no grid,
// hence 0 columns; getFrameSourceArea() returns for lists before it divides by them.
void KnobImageLookAndFeel::useFrameList (int count)
{
    numFrames = count;
    columns = 0;
    frameListMode = true;
}

void KnobImageLookAndFeel::loadFrames (const juce::String& path, const juce::String& name, const juce::String& extension,
                                       ImageLoader* loader, int first, int last, int count, const juce::String& digitFormat)
{
    frames.clear();
    // There are count - 1 gaps between count frames. From 0 to 10 with 4 frames the step is 3.33
    // and the numbers read are 0, 3, 7 and 10. A single frame has no gap, so only `first` is read.
    const auto step = count > 1 ? (float) (last - first) / (float) (count - 1) : 0.0f;
    auto x = (float) first;
    for (int i = 0; i < count; ++i)
    {
        // Adding up float steps can drift past the end, so the number is held between the two
        // limits. They are sorted first because jlimit() needs the lower one in front, while
        // `first` may be above `last` to load frames backwards.
        const auto index = juce::jlimit (juce::jmin (first, last), juce::jmax (first, last), juce::roundToInt (x));
        // A file that fails to load still takes its place as a null image, so the frames after it
        // keep their share of the value range.
        frames.push_back (loadImage (path + name + "_" + juce::String::formatted (digitFormat, index) + extension, loader));
        x += step;
    }
    // A count of 0 or less skips the loop and leaves an empty list, which must be matched by 0
    // frames.
    useFrameList (juce::jmax (0, count));
}

void KnobImageLookAndFeel::loadFrames (const juce::String& path, const juce::String& name, const juce::String& extension,
                                       ImageLoader* loader, int count, const juce::String& digitFormat)
{
    // This range makes the step exactly 1: three frames read the numbers 0, 1 and 2.
    loadFrames (path, name, extension, loader, 0, count - 1, count, digitFormat);
}

void KnobImageLookAndFeel::loadFramesFromIndexes (const juce::String& path, const juce::String& name, const juce::String& extension,
                                                  ImageLoader* loader, const juce::Array<int>& indexes, const juce::String& digitFormat)
{
    frames.clear();
    // Order and repeats are kept: the indexes 0, 5, 5 give three frames, and the last two look
    // alike.
    for (auto index : indexes)
        frames.push_back (loadImage (path + name + "_" + juce::String::formatted (digitFormat, index) + extension, loader));
    useFrameList (indexes.size());
}

void KnobImageLookAndFeel::loadFramesFromFiles (const juce::StringArray& paths, ImageLoader* loader)
{
    frames.clear();
    for (const auto& path : paths)
        frames.push_back (loadImage (path, loader));
    useFrameList (paths.size());
}

int KnobImageLookAndFeel::getCurrentFrameIndex (juce::Component& component)
{
    if (numFrames <= 0)
        return -1;
    auto proportion = 0.0;
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
        proportion = slider->valueToProportionOfLength (slider->getValue());
    return juce::jlimit (0, numFrames - 1, juce::roundToInt ((numFrames - 1) * proportion));
}

// Checks the index itself, so callers may pass the -1 of getCurrentFrameIndex() and get null. The
// pointer refers to this object's own images and must not be kept across a load, which rebuilds
// the vector.
const juce::Image* KnobImageLookAndFeel::frameImage (int index) const
{
    if (frameListMode)
    {
        if (index < 0 || index >= (int) frames.size() || ! frames[(size_t) index].isValid())
            return nullptr;
        return &frames[(size_t) index];
    }
    return filmStrip.isValid() && index >= 0 && index < numFrames ? &filmStrip : nullptr;
}

juce::Rectangle<int> KnobImageLookAndFeel::getFrameSourceArea (int index) const
{
    const auto* image = frameImage (index);
    if (image == nullptr)
        return {};
    if (frameListMode)
        return image->getBounds();

    // A strip that got this far has index < numFrames, so columns and rows are both above 0.
    // Frames run left to right, then down: with 4 columns of 32 x 32 frames, index 6 is column 2
    // of row 1, at (64, 32).
    const auto fw = juce::roundToInt ((float) filmStrip.getWidth() / (float) columns);
    const auto fh = juce::roundToInt ((float) filmStrip.getHeight() / (float) rows);
    return { fw * (index % columns), fh * (index / columns), fw, fh };
}

juce::Rectangle<int> KnobImageLookAndFeel::getKnobBounds (juce::Component& component)
{
    if (isSet (getKnobArea()))
        return getKnobArea();
    // List frames are stretched over the whole component, while a strip frame keeps its own size
    // in the centre: 32 x 32 in a 50 x 40 slider sits at (9, 4) before the offset.
    if (frameListMode)
        return component.getLocalBounds();
    const auto source = getFrameSourceArea (getCurrentFrameIndex (component));
    return component.getLocalBounds().withSizeKeepingCentre (source.getWidth(), source.getHeight()) + getKnobOffset();
}

// The rectangle, proportion and angles passed in are ignored. The frame and its place are worked
// out again from the slider, exactly as isPointOnKnob() does it.
void KnobImageLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider& slider)
{
    const auto index = getCurrentFrameIndex (slider);
    const auto* image = frameImage (index);
    const auto source = getFrameSourceArea (index);
    const auto target = getKnobBounds (slider);
    if (image == nullptr || source.isEmpty() || target.isEmpty())
        return;

    // With true, the image serves only as a mask: its alpha is filled with the current colour.
    const auto draw = [&] (bool fillAlphaWithColour) {
        g.drawImage (*image, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight(), fillAlphaWithColour);
    };

    if (slider.isEnabled())
    {
        draw (false);
        return;
    }
    // An opaque disabled colour would hide the frame, so the frame is skipped; a fully transparent
    // one adds nothing, so the tint is skipped. The default, black at alpha 0x66 (40 %), needs
    // both passes, frame first.
    if (! disabledColour.isOpaque())
    {
        g.setOpacity (1.0f);
        draw (false);
    }
    if (! disabledColour.isTransparent())
    {
        g.setColour (disabledColour);
        draw (true);
    }
}

bool KnobImageLookAndFeel::isPointOnKnob (juce::Point<int> point, juce::Component& component)
{
    // With neither a strip nor a list there are no pixels to test, so the component takes the
    // mouse only at a threshold of exactly 0.
    if (! frameListMode && ! filmStrip.isValid())
        return getAlphaThreshold() == 0.0f && component.getLocalBounds().contains (point);

    const auto index = getCurrentFrameIndex (component);
    const auto* image = frameImage (index);
    const auto source = getFrameSourceArea (index);
    const auto target = getKnobBounds (component);

    // Only the drawn frame counts: a point beside it would read the next
    // frame of the strip (or nothing at all).
    if (image == nullptr || source.isEmpty() || ! target.contains (point))
        return false;

    // Scales the point from the drawn size back to the frame's pixels: 10 pixels into a 64 pixel
    // wide target, a 32 pixel wide frame starting at 32 is read at 32 + 5 = 37.
    const auto x = source.getX() + juce::roundToInt ((float) (point.x - target.getX()) * (float) source.getWidth() / (float) target.getWidth());
    const auto y = source.getY() + juce::roundToInt ((float) (point.y - target.getY()) * (float) source.getHeight() / (float) target.getHeight());
    // Rounding can land on the frame's far edge, one pixel outside it; that reads as alpha 0
    // rather than as the neighbouring frame. At the default threshold of 0.9, an alpha of 230 of
    // 255 passes and 229 does not.
    const auto alpha = source.getIntersection (image->getBounds()).contains (x, y) ? image->getPixelAt (x, y).getFloatAlpha() : 0.0f;
    return alpha >= getAlphaThreshold();
}

} // namespace Zo::Pim

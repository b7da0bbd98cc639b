// The value controls as a user sees them: one 1140 x 700 panel in a real
// window, each control at rest, hovered, dragged, disabled and editing,
// written to PNGs beside the test executable, then driven once through
// the window's peer as the windowing system would.

#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/drag/DragButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"
#include "toolkit/widgets/labels/DynamicLabel.h"
#include "toolkit/widgets/sliders/GenericKnobLookAndFeel.h"
#include "toolkit/widgets/sliders/ImageSlider.h"
#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/sliders/RotatableKnob.h"
#include "toolkit/widgets/sliders/Slider.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::Colour background (0xFF202124);
const juce::Colour accent (0xFF29A2D9);
const juce::Colour captionColour (0xFFA9A9A9);

juce::Font roboto (float height, bool bold = false)
{
    return juce::Font ("Roboto", height, bold ? juce::Font::bold : juce::Font::plain);
}

// A film strip of 32 dial frames, 8 columns by 4 rows of 64 x 64: a dark
// body with a pointer and a value arc that grow with the frame number.
juce::Image makeDialStrip()
{
    constexpr int size = 64, columns = 8, rows = 4, count = columns * rows;
    juce::Image strip (juce::Image::ARGB, size * columns, size * rows, true);
    juce::Graphics g (strip);
    for (int i = 0; i < count; ++i)
    {
        // Runs from 0 at frame 0 to 1 at frame 31, so the first frame has an empty value arc and
        // the last a full one.
        const auto p = (float) i / (float) (count - 1);
        const auto start = -0.75f * juce::MathConstants<float>::pi;
        const auto angle = start + p * 1.5f * juce::MathConstants<float>::pi;
        // Frames fill the strip row by row, so the remainder gives the column and the quotient the
        // row. Frame 8 starts the second row, with its centre at (32, 96).
        const juce::Point<float> c ((float) (size * (i % columns)) + size / 2.0f, (float) (size * (i / columns)) + size / 2.0f);
        const auto r = size / 2.0f - 5.0f;

        juce::Path track, value;
        // The full sweep, from -135 to 135 degrees, is drawn beneath the value arc in every frame.
        track.addCentredArc (c.x, c.y, r, r, 0.0f, start, -start, true);
        value.addCentredArc (c.x, c.y, r, r, 0.0f, start, angle, true);
        g.setColour (juce::Colour (0xFF3A3B3E));
        g.strokePath (track, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (accent);
        g.strokePath (value, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const auto body = juce::Rectangle<float> (r * 1.55f, r * 1.55f).withCentre (c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF55575B), c.x, body.getY(), juce::Colour (0xFF2A2B2E), c.x, body.getBottom(), false));
        g.fillEllipse (body);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawEllipse (body, 1.0f);
        const auto tip = c.getPointOnCircumference (r * 0.62f, angle + juce::MathConstants<float>::halfPi);
        g.setColour (juce::Colours::white);
        g.drawLine ({ c.getPointOnCircumference (r * 0.2f, angle + juce::MathConstants<float>::halfPi), tip }, 2.5f);
    }
    return strip;
}

// The thumb of the image sliders: a small rounded grip.
juce::Image makeThumb()
{
    // The 28 x 16 size has to agree with the slider size set on thumbLook and with the width of
    // the fader in Gallery.
    juce::Image thumb (juce::Image::ARGB, 28, 16, true);
    juce::Graphics g (thumb);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFE6E6E6), 0.0f, 0.0f, juce::Colour (0xFF8C8C8C), 0.0f, 16.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, 26.0f, 14.0f, 4.0f);
    g.setColour (juce::Colour (0xFF333333));
    g.fillRect (13.0f, 3.0f, 2.0f, 10.0f);
    return thumb;
}

// Rotatable-knob frames 1..5 in a folder: a disc that warms up frame by
// frame, with a notch marking its rotation.
void writeRotatableFrames (const juce::File& folder)
{
    juce::PNGImageFormat png;
    for (int k = 1; k <= 5; ++k)
    {
        juce::Image frame (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (frame);
        // The blend goes from 0 for frame 1 through 0.25 steps to 1 for frame 5, so each frame can
        // be told apart by its colour.
        const auto tone = juce::Colour (0xFF3A3B3E).interpolatedWith (accent, (float) (k - 1) / 4.0f);
        g.setGradientFill (juce::ColourGradient (tone.brighter (0.4f), 40.0f, 4.0f, tone.darker (0.5f), 40.0f, 76.0f, false));
        g.fillEllipse (4.0f, 4.0f, 72.0f, 72.0f);
        g.setColour (juce::Colours::black);
        g.drawEllipse (4.0f, 4.0f, 72.0f, 72.0f, 1.5f);
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (37.0f, 8.0f, 6.0f, 18.0f, 3.0f);
        // Gives rotor_01.png to rotor_05.png, the names that the "rotor", "%02d" and "png" passed
        // to setFilmStrip in Gallery have to match. The zero is fixed text, which holds for
        // single-digit frames.
        juce::FileOutputStream out (folder.getChildFile ("rotor_0" + juce::String (k) + ".png"));
        png.writeImageToStream (frame, out);
    }
}

// Connects a caption to its knob: the caption asks here for the text to show, and text typed into
// it is parsed by the knob and set with a notification, so listeners hear of it. It holds a
// reference, so the knob must outlive it.
struct ValueSource : DynamicLabelHandler::Source
{
    explicit ValueSource (Knob& k) : knob (k) {}
    void textEdited (juce::Label& l) override { knob.setValue (knob.getValueFromText (l.getText()), juce::sendNotificationSync); }
    juce::String getValueText() override { return knob.getTextFromValue (knob.getValue()); }
    Knob& knob;
};

// The values index the controls and the column names, so a new state goes before numColumns and
// needs a name at the same place in columnNames.
enum Column
{
    rest,
    hovered,
    dragged,
    disabled,
    editing,
    numColumns
};
constexpr std::array<const char*, numColumns> columnNames { "at rest", "hovered", "dragged", "disabled", "editing" };
// A 190 px strip for the row names and five columns of 190 px make up the panel's 1140 px.
constexpr int firstColumnX = 190, columnWidth = 190;

/** One set of controls per column. */
struct Controls
{
    Knob knob;
    Knob filmKnob;
    // Stands after the knob it refers to and before the caption that is given its address, so it
    // is built and destroyed between them.
    ValueSource source { filmKnob };
    DynamicLabelHandler caption;
    Slider imageSlider;
    Slider genericSlider;
    DragButton dragButton;
    CentredLabel label { "value", "12.5" };
    RotatableKnob rotor;
    ImageSlider fader;
};

// The panel under test: a column of controls for each state, sharing four look-and-feel objects.
// The constructor places and fills everything, paint adds captions and grooves behind the
// controls, and the tests reach a column through the index operator. The folder passed in must
// already hold the rotatable-knob frames.
class Gallery : public juce::Component
{
public:
    explicit Gallery (const juce::File& frameFolder)
    {
        setSize (1140, 700);
        knobLook.setTextBoxFont (roboto (12.0f));
        knobLook.setColour (juce::Slider::rotarySliderFillColourId, accent);
        knobLook.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF3A3B3E));
        knobLook.setColour (juce::Slider::thumbColourId, juce::Colour (0xFFE6E6E6));
        // The strip's 4 rows come first, then its 8 columns, as laid out in makeDialStrip.
        filmLook.setFilmStrip (makeDialStrip(), 4, 8);
        filmLook.setTextBoxFont (roboto (12.0f));
        thumbLook.setSliderImage (makeThumb());
        thumbLook.setSliderSize (28, 16);
        thumbLook.setFont (roboto (12.0f));
        genericLook.setFont (roboto (12.0f));
        // The track ends where the text box on its right begins.
        genericLook.setSliderBounds ({ 0, 0, 126, 24 });
        genericLook.setColour (juce::Slider::trackColourId, juce::Colour (0xFF3A3B3E));
        genericLook.setColour (juce::Slider::thumbColourId, accent);
        genericLook.setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF2C2D30));
        const auto thumb = makeThumb();

        for (int column = 0; column < numColumns; ++column)
        {
            auto& c = controls[(size_t) column];
            const auto x = firstColumnX + column * columnWidth;
            // Spreads the values over the 0 to 1 range, from 0.15 in the first column to 0.83 in
            // the last, so each column shows a different position and leaves room to drag either
            // way.
            const auto value = 0.15 + 0.17 * column;

            c.knob.setLookAndFeel (&knobLook);
            c.knob.setBounds (x + 40, 50, 90, 100);
            c.knob.setNumDecimalPlacesToDisplay (2);
            c.knob.setValue (value, juce::dontSendNotification);
            addAndMakeVisible (c.knob);

            c.filmKnob.setLookAndFeel (&filmLook);
            c.filmKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The same 64 x 64 as one frame of the strip, so the dial is shown at its drawn size.
            c.filmKnob.setBounds (x + 53, 175, 64, 64);
            c.filmKnob.setValue (value, juce::dontSendNotification);
            // Shows the value as a whole percentage: 0.15 becomes "15 %".
            c.filmKnob.setValueToText ([] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; });
            addAndMakeVisible (c.filmKnob);
            c.caption.setSource (&c.source);
            c.caption.setLabelText ("Gain", 1);
            c.caption.setLabelHeight (16);
            c.caption.setLabelOffset (0, 42);
            c.caption.setLabelFont (roboto (13.0f));
            c.caption.setLabelColour (captionColour);
            c.caption.setValueLabelInterceptsClicks (false);
            c.caption.attachTo (&c.filmKnob);

            c.imageSlider.setLookAndFeel (&thumbLook);
            c.imageSlider.setSliderStyle (juce::Slider::LinearHorizontal);
            c.imageSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
            c.imageSlider.setBounds (x + 10, 275, 170, 50);
            // The range is set before the value because a slider limits a new value to the range
            // in force.
            c.imageSlider.setRange (-12.0, 12.0, 0.1);
            // Maps 0 to 1 onto -12 to 12: the first column's 0.15 gives -12 + 3.6 = -8.4.
            c.imageSlider.setValue (-12.0 + 24.0 * value, juce::dontSendNotification);
            addAndMakeVisible (c.imageSlider);

            c.genericSlider.setLookAndFeel (&genericLook);
            c.genericSlider.setSliderStyle (juce::Slider::LinearHorizontal);
            c.genericSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 16);
            // Of the 170 px, the 44 px text box leaves the 126 px given to genericLook as its
            // track.
            c.genericSlider.setBounds (x + 10, 340, 170, 24);
            c.genericSlider.setNumDecimalPlacesToDisplay (2);
            c.genericSlider.setValue (value, juce::dontSendNotification);
            addAndMakeVisible (c.genericSlider);

            c.dragButton.setFont (roboto (14.0f));
            c.dragButton.setTextOffColour (juce::Colour (0xFF8C8C8C));
            c.dragButton.setEditable (true);
            c.dragButton.setBounds (x + 15, 395, 75, 32);
            // Gives -6, 1, 8, 15 and 22 across the columns. The panel test relies on the 8 in the
            // dragged column.
            c.dragButton.setValue ((float) (column * 7 - 6), false);
            addAndMakeVisible (c.dragButton);

            c.label.setFont (roboto (14.0f));
            c.label.setJustificationType (juce::Justification::centred);
            c.label.setColour (juce::Label::textColourId, juce::Colour (0xFFE6E6E6));
            c.label.setColour (juce::Label::outlineColourId, juce::Colour (0xFF3A3B3E));
            c.label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xFF2C2D30));
            c.label.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.6f));
            c.label.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
            c.label.setBounds (x + 100, 397, 75, 28);
            addAndMakeVisible (c.label);

            c.rotor.setFrameRange (1, 5);
            c.rotor.setStartAngle (-2.4f);
            c.rotor.setEndAngle (2.4f);
            c.rotor.setFilmStrip (frameFolder.getFullPathName(), "rotor", "%02d", "png", nullptr);
            c.rotor.setValue ((float) value, false);
            // The knob has a second value for its angle, set separately; both start out equal
            // here.
            c.rotor.setAngleValue ((float) value, false);
            c.rotor.setBounds (x + 20, 470, 80, 80);
            addAndMakeVisible (c.rotor);

            c.fader.setImage (thumb);
            c.fader.setBounds (x + 125, 460, 28, 110);
            c.fader.setValue (value, juce::dontSendNotification);
            addAndMakeVisible (c.fader);
        }
    }

    ~Gallery() override
    {
        // JUCE requires that no component still uses a look-and-feel when that object is
        // destroyed, so the four sliders of each column let go of theirs here.
        for (auto& c : controls)
        {
            c.knob.setLookAndFeel (nullptr);
            c.filmKnob.setLookAndFeel (nullptr);
            c.imageSlider.setLookAndFeel (nullptr);
            c.genericSlider.setLookAndFeel (nullptr);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        g.setColour (captionColour);
        g.setFont (roboto (15.0f, true));
        for (int column = 0; column < numColumns; ++column)
            g.drawText (columnNames[(size_t) column], firstColumnX + column * columnWidth, 14, columnWidth, 20, juce::Justification::centred);

        // The heights repeat the y positions set in the constructor, so moving a row means
        // changing both places.
        const std::array<std::pair<const char*, int>, 6> rows { { { "Knob", 50 }, { "Film-strip knob", 175 }, { "Image-thumb slider", 275 }, { "Slider", 340 }, { "Drag button, label", 395 }, { "Rotatable knob, fader", 470 } } };
        g.setFont (roboto (14.0f));
        for (const auto& [name, y] : rows)
            g.drawText (name, 20, y, 160, 24, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xFF2C2D30));
        // Starts at column 1, as each line stands at the left edge of its column; the first is at
        // x = 379.
        for (int column = 1; column < numColumns; ++column)
            g.fillRect (firstColumnX + column * columnWidth - 1, 40, 1, 640);

        // The grooves a panel's background would give the image sliders,
        // which draw their thumbs only.
        g.setColour (juce::Colour (0xFF111214));
        for (auto& c : controls)
        {
            const auto slider = c.imageSlider.getBounds();
            // The groove is shorter than the 170 px slider by one thumb width, 14 px at each end,
            // which leaves 142. A component paints before its children, so the thumbs appear on
            // top.
            g.fillRoundedRectangle ((float) slider.getX() + 14.0f, (float) slider.getY() + 15.0f, 142.0f, 4.0f, 2.0f);
            const auto fader = c.fader.getBounds();
            // Leaves 16 px free at both ends of the 110 px fader, so the groove is 78 px long.
            g.fillRoundedRectangle ((float) fader.getCentreX() - 2.0f, (float) fader.getY() + 16.0f, 4.0f, (float) fader.getHeight() - 32.0f, 2.0f);
        }
    }

    // There is no range check, so numColumns is not a valid argument.
    Controls& operator[] (Column column) { return controls[(size_t) column]; }

private:
    // The look-and-feel objects are declared before the controls that use them, and so are
    // destroyed after them.
    GenericKnobLookAndFeel knobLook;
    KnobImageLookAndFeel filmLook;
    SliderImageLookAndFeel thumbLook;
    GenericSliderLookAndFeel genericLook;
    std::array<Controls, numColumns> controls;
};

/** A snapshot of the component, or of one area of it magnified. */
void writePng (juce::Component& c, const juce::String& name, juce::Rectangle<int> area = {}, int zoom = 1)
{
    // An empty area, the default, means the whole component.
    auto image = c.createComponentSnapshot (area.isEmpty() ? c.getLocalBounds() : area, true, 1.0f);
    if (zoom > 1)
        image = image.rescaled (image.getWidth() * zoom, image.getHeight() * zoom, juce::Graphics::lowResamplingQuality);
    auto file = juce::File (QEL_GALLERY_DIR).getChildFile ("gallery-" + name);
    // A file output stream appends to a file that exists, so a picture from an earlier run has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed assertion returns from this helper alone; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << name;
}

// In the coordinates of the parent, so for a control it is a point on the panel, as the window
// mouse needs.
juce::Point<float> centreOf (juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

const juce::ModifierKeys ctrlKey { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shiftKey { juce::ModifierKeys::shiftModifier };
} // namespace

TEST (ControlsGallery, EveryStateRendersToAPanel)
{
    ScratchFolder frames;
    // The frames must be on disk before the gallery is built, since its constructor points the
    // rotatable knobs at this folder.
    writeRotatableFrames (frames.folder);
    Gallery gallery (frames.folder);
    OnDesktop shown (gallery);
    WindowMouse mouse (gallery);

    // Dragged column: real drags through the window, finished.
    auto& drag = gallery[dragged];
    const auto knobBefore = drag.knob.getValue();
    mouse.click (centreOf (drag.knob) - juce::Point<float> (0.0f, 8.0f), {}, { 0.0f, -40.0f });
    // The full range takes 250 px of upward travel, so 40 px add 0.16 to a knob that runs from 0
    // to 1.
    EXPECT_NEAR (drag.knob.getValue(), knobBefore + 40.0 / 250.0, 1e-6);
    const auto filmBefore = drag.filmKnob.getValue();
    mouse.click (centreOf (drag.filmKnob), {}, { 0.0f, -50.0f });
    EXPECT_NEAR (drag.filmKnob.getValue(), filmBefore + 0.2, 1e-6);
    const auto rotorBefore = drag.rotor.getValue();
    mouse.click (centreOf (drag.rotor), {}, { 30.0f, 30.0f });
    EXPECT_NEAR (drag.rotor.getValue(), rotorBefore + 0.2f, 1e-5);
    const auto faderBefore = drag.fader.getValue();
    mouse.click (centreOf (drag.fader), {}, { 0.0f, -20.0f });
    EXPECT_GT (drag.fader.getValue(), faderBefore);
    // Parks the pointer on an empty part of the panel, so that it does not leave a control looking
    // hovered in the picture.
    mouse.move ({ 5.0f, 690.0f });

    // The film-strip knobs show the frame their value picks.
    for (int column = 0; column < numColumns; ++column)
    {
        auto& knob = gallery[(Column) column].filmKnob;
        auto* look = dynamic_cast<KnobImageLookAndFeel*> (&knob.getLookAndFeel());
        ASSERT_NE (look, nullptr);
        // With 32 frames the index runs from 0 to 31: a value of 0.15 gives 4.65, hence frame 5.
        // The dragged column is checked at the value its drag has just set.
        EXPECT_EQ (look->getCurrentFrameIndex (knob), juce::roundToInt (31.0 * knob.getValue())) << column;
    }

    // Held states are set on the controls themselves: one pointer cannot
    // hover and press several controls at once.
    drag.caption.dragStarted();
    drag.caption.valueChanged();
    // Taking off the button's position turns the panel point into the button's own coordinates,
    // which its mouse methods expect.
    const auto button = centreOf (drag.dragButton) - drag.dragButton.getPosition().toFloat();
    drag.dragButton.mouseDown (mouseAt (drag.dragButton, button, leftButton));
    // The press is not released until the end of the test, so the pictures show the button in the
    // middle of its drag.
    drag.dragButton.mouseDrag (mouseAt (drag.dragButton, button - juce::Point<float> (0.0f, 30.0f), leftButton, button, 1, true));
    EXPECT_TRUE (drag.dragButton.isDragging());
    // The column starts at 8, and 30 px upward add 9, or 0.3 for each pixel.
    EXPECT_EQ (drag.dragButton.getValue(), 8.0f + 9.0f);

    auto& hover = gallery[hovered];
    hover.caption.mouseEnter (mouseAt (hover.filmKnob, { 30.0f, 30.0f }, {}));
    EXPECT_TRUE (hover.caption.getDynamicLabel().getValueLabel().isVisible());
    hover.dragButton.mouseEnter (mouseAt (hover.dragButton, { 5.0f, 5.0f }, {}));

    auto& off = gallery[disabled];
    // The list type is spelled out because pointers to different control classes do not deduce to
    // one type.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &off.knob, &off.filmKnob, &off.imageSlider, &off.genericSlider,
                                                                        &off.dragButton, &off.label, &off.rotor, &off.fader })
        c->setEnabled (false);

    // Editing column: every text box open, the centred label's editor last,
    // with the focus and a selection.
    auto& edit = gallery[editing];
    // The editor is a child of the label, so the label has to be visible for the editor to be
    // drawn.
    edit.dragButton.getLabel().setVisible (true);
    edit.dragButton.getLabel().showEditor();
    // This knob kept its text box, which is expected to be its first child; the assertion stops
    // the test if the order of children changes.
    auto* knobBox = dynamic_cast<juce::Label*> (edit.knob.getChildComponent (0));
    ASSERT_NE (knobBox, nullptr);
    knobBox->showEditor();
    edit.imageSlider.showTextBox();
    edit.genericSlider.showTextBox();
    edit.caption.dragStarted();
    edit.label.showEditor();
    auto* editor = dynamic_cast<CentredTextEditor*> (edit.label.getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (takeKeyboardFocus (*editor));
    // The end is not included, so in "12.5" the selected part is "2.".
    editor->setHighlightedRegion ({ 1, 3 });
    const auto showCaret = [editor] {
        // One timer call may turn the caret off instead of on, depending on its phase. A second
        // call in that case leaves it visible, so the picture does not depend on timing.
        editor->getBlinkTimer().timerCallback();
        if (! editor->getCaretComponent().isVisible())
            editor->getBlinkTimer().timerCallback();
    };
    showCaret();
    EXPECT_TRUE (editor->getCaretComponent().isVisible());
    writePng (gallery, "controls.png");
    // The part of the last column that holds the drag button and the label: 190 x 60 px from (950,
    // 380), or 760 x 240 once magnified four times.
    const juce::Rectangle<int> editingCell (firstColumnX + editing * columnWidth, 380, columnWidth, 60);
    writePng (gallery, "controls-editing-zoom.png", editingCell, 4);

    // An emptied field keeps its caret in the middle.
    editor->keyPressed (juce::KeyPress ('x', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (editor->getText(), "");
    // With no text to measure, the caret is expected at half the editor's width.
    EXPECT_EQ (editor->getCaretComponent().getBounds().getCentreX(), editor->getWidth() / 2);
    showCaret();
    writePng (gallery, "controls-empty-editor-zoom.png", editingCell, 4);

    // True discards what the editors hold, so the label keeps its text although its field was
    // emptied. The casts give the list a single pointer type.
    for (auto* label : { (juce::Label*) &edit.label, knobBox, (juce::Label*) &edit.dragButton.getLabel() })
        label->hideEditor (true);
    edit.imageSlider.hideTextBox (true);
    edit.genericSlider.hideTextBox (true);
    // Ends the press begun above, so the button is not destroyed in the middle of a drag.
    drag.dragButton.mouseUp (mouseAt (drag.dragButton, button - juce::Point<float> (0.0f, 30.0f), leftButton, button, 1, true));
}

TEST (ControlsGallery, DrivenOnceThroughTheWindow)
{
    ScratchFolder frames;
    writeRotatableFrames (frames.folder);
    Gallery gallery (frames.folder);
    OnDesktop shown (gallery);
    WindowMouse mouse (gallery);
    auto& c = gallery[rest];

    // Knob: under 4 px of travel a Ctrl press is a click and resets; beyond
    // it, a drag; Shift drags by velocity.
    c.knob.setRange (-12.0, 12.0, 0.0);
    c.knob.setValue (6.0, juce::dontSendNotification);
    // Used for all the knob gestures below, so that they differ in modifier and travel and not in
    // where they start.
    const auto onKnob = centreOf (c.knob) - juce::Point<float> (0.0f, 8.0f);
    mouse.click (onKnob, ctrlKey, { 0.0f, -3.0f });
    EXPECT_EQ (c.knob.getValue(), 0.0);
    mouse.click (onKnob, ctrlKey, { 0.0f, -25.0f });
    // The range is now 24 wide, so 25 px give 24 x 25 / 250 = 2.4, counted from the 0 left by the
    // reset.
    EXPECT_NEAR (c.knob.getValue(), 24.0 * 25.0 / 250.0, 1e-6);
    const auto beforeShift = c.knob.getValue();
    mouse.click (onKnob, shiftKey, { 0.0f, -25.0f });
    // The same 25 px would add 2.4 in a plain drag; with Shift the value must still rise, but by
    // some other amount.
    EXPECT_NE (c.knob.getValue(), beforeShift + 24.0 * 25.0 / 250.0);
    EXPECT_GT (c.knob.getValue(), beforeShift);
    mouse.doubleClick (onKnob);
    // A double click must not act as a reset, so the value left by the drags has to stay away from
    // 0.
    EXPECT_NE (c.knob.getValue(), 0.0);

    // The film-strip knob takes no click on its transparent corner: it
    // falls through to the panel.
    c.filmKnob.setValue (0.5, juce::dontSendNotification);
    // The point (2, 2) is about 42 px from the centre of the frame, well outside the dial drawn
    // with a radius of 27.
    const auto corner = c.filmKnob.getPosition().toFloat() + juce::Point<float> (2.0f, 2.0f);
    mouse.click (corner, {}, { 0.0f, -40.0f });
    EXPECT_EQ (c.filmKnob.getValue(), 0.5);
    mouse.click (centreOf (c.filmKnob), {}, { 0.0f, -25.0f });
    // The drag that starts on the dial does count: 25 of 250 px add 0.1 to 0.5.
    EXPECT_NEAR (c.filmKnob.getValue(), 0.6, 1e-6);

    // Image-thumb slider: grabbed only on the thumb; Ctrl-click resets to 0.
    c.imageSlider.setValue (4.0, juce::dontSendNotification);
    // The position of the value gives x within the slider, and 17 px down is the middle of the
    // groove that paint draws from 15 to 19.
    const auto thumbAt = c.imageSlider.getPosition().toFloat()
                         + juce::Point<float> ((float) c.imageSlider.getPositionOfValue (4.0), 17.0f);
    // 40 px beside the centre is clear of the thumb, which reaches 14 px to each side.
    mouse.click (thumbAt + juce::Point<float> (40.0f, 0.0f), {}, { 30.0f, 0.0f });
    EXPECT_EQ (c.imageSlider.getValue(), 4.0);
    mouse.click (thumbAt, {}, { 20.0f, 0.0f });
    EXPECT_GT (c.imageSlider.getValue(), 4.0);
    // The drag has moved the thumb, so the point is shifted by the distance between the position
    // of the new value and that of 4.0 before the Ctrl-click.
    mouse.click (thumbAt + juce::Point<float> ((float) c.imageSlider.getPositionOfValue (c.imageSlider.getValue()) - (float) c.imageSlider.getPositionOfValue (4.0), 0.0f), ctrlKey);
    EXPECT_EQ (c.imageSlider.getValue(), 0.0);

    // Drag button: a 3-px wobble is a click and opens the editor; a drag moves it.
    const auto onButton = centreOf (c.dragButton);
    const auto buttonValue = c.dragButton.getValue();
    mouse.click (onButton, {}, { 0.0f, -3.0f });
    EXPECT_EQ (c.dragButton.getValue(), buttonValue);
    EXPECT_TRUE (c.dragButton.getLabel().isBeingEdited());
    // The editor opened by the click is closed first, so that the next press reaches the button
    // and not the text field.
    c.dragButton.hideEditor();
    mouse.click (onButton, {}, { 0.0f, -20.0f });
    // At 0.3 per pixel, 20 px add 6.
    EXPECT_EQ (c.dragButton.getValue(), buttonValue + 6.0f);

    // Rotatable knob: Shift turns the angle value by velocity; Ctrl-click resets.
    c.rotor.setAngleValue (0.0f, false);
    mouse.click (centreOf (c.rotor), shiftKey, { 100.0f, 0.0f });
    // The angle value was set to 0 beforehand, so the 0.2 comes from this drag alone.
    EXPECT_NEAR (c.rotor.getAngleValue(), 0.2f, 1e-5);
    mouse.click (centreOf (c.rotor), ctrlKey);
    // The reset goes to 0.5, the middle of the range, and not to the 0 set above.
    EXPECT_EQ (c.rotor.getAngleValue(), 0.5f);

    mouse.move ({ 5.0f, 690.0f });
    writePng (gallery, "controls-driven.png");
}

/*
 * Overlays a control with a caption that gives way to an editable value when the pointer enters or
 * a drag starts. DynamicLabel draws the caption, an image or text, only while its child value
 * label is hidden, so showing or hiding that child is the whole switch. DynamicLabelHandler places
 * the label in the control's parent, listens to the mouse on both, and turns enter, move and exit
 * events into a Reaction that apply carries out. The value's text is read from source, which also
 * receives the user's edits.
 */
#include "toolkit/widgets/labels/DynamicLabel.h"

namespace Zo::Pim
{

// The text-editor colours are set on the label because its explicit colours are copied to the
// editor it opens. An alpha of 00 makes the editing background and outline invisible. The value
// starts hidden, so the caption shows first.
DynamicLabel::DynamicLabel()
{
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00FFFFFF));
    valueLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF000000));
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00FFFFFF));
    valueLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF000000));
    valueLabel.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFD3D3D3));
    valueLabel.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF000000));
    valueLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    addChildComponent (valueLabel);
}

DynamicLabel::~DynamicLabel()
{
    setAttachedComponent (nullptr);
}

void DynamicLabel::setAttachedComponent (juce::Component* component)
{
    if (attached != nullptr)
        attached->removeComponentListener (this);
    attached = component;
    if (component != nullptr)
        component->addComponentListener (this);
    updatePosition();
}

void DynamicLabel::setOffset (int x, int y)
{
    offset = { x, y };
    updatePosition();
}

void DynamicLabel::updatePosition()
{
    if (attached == nullptr)
        return;
    const auto b = attached->getBounds();
    // The control's bounds are relative to its parent, so this is right only while the label
    // shares that parent, as attachTo arranges. A control at x 20, 41 wide, with an offset of 3
    // puts the centre at 20 + 20 + 3 = 43.
    setCentrePosition (b.getX() + b.getWidth() / 2 + offset.x, b.getY() + b.getHeight() / 2 + offset.y);
}

void DynamicLabel::setLabelVisible (bool visible)
{
    if (! visible && dynamic_cast<CentredLabel*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        juce::Component::unfocusAllComponents();
    valueLabel.setVisible (visible);
    // The caption is drawn by this component, not by the value label, so it needs its own repaint
    // when the two swap.
    repaint();
}

void DynamicLabel::paint (juce::Graphics& g)
{
    if (valueLabel.isVisible())
        return;

    if (captionImage.isValid())
    {
        const auto w = captionImage.getWidth();
        const auto h = captionImage.getHeight();
        // Images are drawn at a third of their pixel size: one 120 wide covers 40, starting 20
        // left of the centre. An image takes precedence over caption text.
        g.drawImage (captionImage, getWidth() / 2 - w / 6, getHeight() / 2 - h / 6, w / 3, h / 3, 0, 0, w, h);
    }
    else if (captionText.isNotEmpty())
    {
        g.setColour (valueLabel.findColour (juce::Label::textColourId));
        g.setFont (valueLabel.getFont());
        g.drawFittedText (captionText, getLocalBounds(), juce::Justification::centred, numLines, 1.0f);
    }
}

void DynamicLabel::resized()
{
    valueLabel.setBounds (getLocalBounds());
}

//==============================================================================
DynamicLabelHandler::DynamicLabelHandler()
{
    // Passing true includes nested children, so events over the value label and its open editor
    // arrive here too.
    label.addMouseListener (this, true);
    label.getValueLabel().addListener (this);
}

DynamicLabelHandler::~DynamicLabelHandler()
{
    if (control != nullptr)
        control->removeMouseListener (this);
    label.getValueLabel().removeListener (this);
    label.removeMouseListener (this);
}

void DynamicLabelHandler::attachTo (juce::Component* newControl)
{
    if (control != nullptr)
        control->removeMouseListener (this);
    // A null control only ends listening to the old one; taking the label out of its parent is
    // left to detach.
    control = newControl;
    if (newControl == nullptr)
        return;

    if (auto* parent = newControl->getParentComponent())
    {
        // Just behind the control in its parent.
        parent->addChildComponent (label, parent->getIndexOfChildComponent (newControl));
        label.setVisible (true);
        bool self = true, children = true;
        // A control that lets clicks through gets a label that does the same, or the label would
        // catch clicks meant for what lies beneath.
        newControl->getInterceptsMouseClicks (self, children);
        if (! self)
            label.setInterceptsMouseClicks (false, false);
        // setLabelOnTop may have been called before the label had a parent; the flag kept on the
        // value label lets that choice be applied now.
        if (label.getValueLabel().isAlwaysOnTop())
            label.toFront (false);
    }

    label.setAttachedComponent (newControl);
    newControl->addMouseListener (this, false);
    updateSize();
    if (label.isEmpty())
        label.setLabelVisible (true);
    // Sending no notification keeps this from coming back through labelTextChanged as if the user
    // had typed it.
    if (source != nullptr)
        label.getValueLabel().setText (source->getValueText(), juce::dontSendNotification);
}

void DynamicLabelHandler::detach()
{
    if (control != nullptr)
        control->removeMouseListener (this);
    if (auto* parent = label.getParentComponent())
        parent->removeChildComponent (&label);
}

void DynamicLabelHandler::dragStarted()
{
    // A label that does not alternate keeps its caption during the drag.
    label.setLabelVisible (label.getAlternatesWithValue());
}

void DynamicLabelHandler::valueChanged()
{
    if (source != nullptr)
        label.getValueLabel().setText (source->getValueText(), juce::dontSendNotification);
}

void DynamicLabelHandler::setLabelImage (const juce::Image& image)
{
    label.setImage (image);
    updateSize();
    label.setLabelVisible (false);
}

void DynamicLabelHandler::setLabelText (const juce::String& text, int numLines)
{
    label.setText (text);
    label.setNumLines (numLines);
    updateSize();
    label.setLabelVisible (false);
    label.updatePosition();
}

void DynamicLabelHandler::setLabelWidth (int width)
{
    labelWidth = width;
    updateSize();
}

void DynamicLabelHandler::setLabelHeight (int height)
{
    labelHeight = height;
    updateSize();
}

// An explicit width above 0 wins, then a third of the image, then the text, with 60 as the least
// automatic width: an image 240 wide gives 80, one 90 wide gives 60. Setting 0 or less returns to
// automatic sizing.
int DynamicLabelHandler::getLabelWidth() const
{
    if (labelWidth > 0)
        return labelWidth;
    const auto& image = label.getImage();
    if (image.isValid())
        return juce::jmax (60, image.getWidth() / 3);
    if (label.getText().isEmpty())
        return 60;
    auto& valueLabel = const_cast<DynamicLabel&> (label).getValueLabel();
    const auto textWidth = valueLabel.getFont().getStringWidth (label.getText());
    if (label.getNumLines() == 1 && textWidth > 0)
        return juce::jmax (60, textWidth);
    // Text over several lines is not measured; the label keeps its present width if that is at
    // least 60.
    return juce::jmax (60, label.getWidth());
}

int DynamicLabelHandler::getLabelHeight() const
{
    if (labelHeight > 0)
        return labelHeight;
    const auto& image = label.getImage();
    if (image.isValid())
        return juce::jmax (10, image.getHeight() / 3);
    return 60;
}

void DynamicLabelHandler::updateSize()
{
    label.setSize (getLabelWidth(), getLabelHeight());
    // setSize holds the top left corner, so the label has to be centred on the control again.
    label.updatePosition();
    label.repaint();
}

void DynamicLabelHandler::setLabelColour (juce::Colour colour)
{
    auto& valueLabel = label.getValueLabel();
    for (auto id : { (int) juce::Label::textColourId, (int) juce::Label::textWhenEditingColourId,
                     (int) juce::TextEditor::highlightColourId, (int) juce::TextEditor::textColourId })
        valueLabel.setColour (id, colour);
    valueLabel.setColour (juce::TextEditor::highlightedTextColourId, colour.contrasting (1.0f));
    // The caption borrows the value label's text colour but is painted by the parent, which
    // setColour on the child does not redraw.
    label.repaint();
}

void DynamicLabelHandler::setLabelBackgroundColour (juce::Colour colour)
{
    label.getValueLabel().setColour (juce::Label::backgroundColourId, colour);
    label.getValueLabel().setColour (juce::TextEditor::backgroundColourId, colour);
}

void DynamicLabelHandler::setLabelOnTop (bool onTop)
{
    label.getValueLabel().setAlwaysOnTop (onTop);
    if (onTop)
        label.toFront (false);
    else
        label.toBack();
}

// The order of the tests sets the priority: a label that does not alternate hides its value even
// when empty, and an empty one shows it even over a disabled control. Only after that does the
// component under the event matter.
DynamicLabelHandler::Reaction DynamicLabelHandler::reactionTo (const juce::MouseEvent& e, Reaction fromControl, Reaction fromLabel,
                                                               Reaction disabled, Reaction other) const
{
    if (! label.getAlternatesWithValue())
        return Reaction::hide;
    if (label.isEmpty())
        return Reaction::show;
    if (control != nullptr && ! control->isEnabled())
        return disabled;
    if (control != nullptr && e.eventComponent == control.getComponent())
        return fromControl;
    if (e.eventComponent == &label || label.isParentOf (e.eventComponent))
        return fromLabel;
    return other;
}

void DynamicLabelHandler::apply (Reaction reaction)
{
    switch (reaction)
    {
        case Reaction::hide:
            label.setLabelVisible (false);
            break;
        case Reaction::show:
            label.setLabelVisible (true);
            break;
        case Reaction::clicksDecide:
        {
            bool self = true, children = true;
            // The value appears only if its label accepts clicks itself; otherwise the caption
            // stays.
            label.getValueLabel().getInterceptsMouseClicks (self, children);
            label.setLabelVisible (self);
            break;
        }
        case Reaction::nothing:
            break;
    }
}

void DynamicLabelHandler::mouseEnter (const juce::MouseEvent& e)
{
    apply (reactionTo (e, Reaction::show, Reaction::clicksDecide, Reaction::hide, Reaction::nothing));
}

void DynamicLabelHandler::mouseMove (const juce::MouseEvent& e)
{
    apply (reactionTo (e, Reaction::nothing, Reaction::clicksDecide, Reaction::hide, Reaction::nothing));
}

void DynamicLabelHandler::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the label during an edit must not hide the value, as the open editor would vanish
    // with it; editorHidden catches up afterwards.
    const auto fromLabel = label.getValueLabel().isBeingEdited() ? Reaction::nothing : Reaction::hide;
    apply (reactionTo (e, Reaction::hide, fromLabel, Reaction::nothing, Reaction::hide));
}

bool DynamicLabelHandler::isPointerOverLabel() const
{
    auto* parent = label.getParentComponent();
    if (parent == nullptr)
        return false;
    // The pointer is in screen coordinates while the label's bounds are relative to its parent, so
    // it is converted first.
    const auto pointer = parent->getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return label.getBounds().toFloat().contains (pointer);
}

void DynamicLabelHandler::labelTextChanged (juce::Label*)
{
    if (source == nullptr)
        return;
    source->textEdited (label.getValueLabel());
    // The text is read back from source, so the label shows what source now holds rather than what
    // was typed.
    label.getValueLabel().setText (source->getValueText(), juce::dontSendNotification);
    if (control == nullptr || isPointerOverLabel())
        return;
    label.setLabelVisible (label.isEmpty());
}

void DynamicLabelHandler::editorShown (juce::Label*, juce::TextEditor&)
{
    // The value label stays up while its editor is open: hiding it would
    // hide the editor with it and make the edit impossible.
    label.setLabelVisible (true);
    if (editorShownFunction)
        editorShownFunction (control.getComponent());
}

void DynamicLabelHandler::editorHidden (juce::Label*, juce::TextEditor&)
{
    // An empty label keeps its value showing. With the pointer still over the label nothing
    // changes here, and a later mouseExit hides the value.
    if (label.isEmpty())
        label.setLabelVisible (true);
    else if (! isPointerOverLabel())
        label.setLabelVisible (false);
}

} // namespace Zo::Pim

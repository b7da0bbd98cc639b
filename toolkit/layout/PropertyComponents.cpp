/*
 * Rows of a property editor, each showing one attribute of a tree node as a name and an editing
 * control. A user's edit is not written to the node here: the row reports the new value to its
 * listeners. When the node changes, the tree callback runs refresh, which updates the control. The
 * checkbox, combo box and text updates suppress notification, so a change coming from the node is
 * not reported back as an edit.
 */
#include "toolkit/layout/PropertyComponents.h"

#include "toolkit/layout/LayoutIds.h"

namespace Zo::PimLayout::PropertyComponents
{

//==============================================================================
Base::Base (juce::ValueTree n, const juce::Identifier& p, const juce::String& help)
    : node (std::move (n)), property (p), helpText (help)
{
    // Listeners belong to this particular ValueTree object, not to the data it shares with other
    // handles. The destructor therefore has to remove the row from the same member.
    node.addListener (this);
    nameLabel.setText (property.isValid() ? property.toString() : juce::String(), juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (211, 211, 211));
    nameLabel.setJustificationType (juce::Justification::centredRight);
    nameLabel.setTooltip (helpText);
    nameLabel.setMinimumHorizontalScale (0.7f);
}

Base::~Base()
{
    node.removeListener (this);
}

// Listeners are not owned and must be removed before they are destroyed. Adding one twice has no
// effect, so it gets a single call for each edit.
void Base::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void Base::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// Ignored by default; only rows that show colours have a use for the list.
void Base::setColourSwatches (juce::Array<juce::Colour>*) {}

// The name takes up to maxNameWidth from the left, less a pixel at the top and bottom: a row 24
// high gives an area 22 high starting at 1. A row narrower than maxNameWidth goes entirely to the
// name, and editorArea then comes out with width 0, never negative.
juce::Rectangle<int> Base::nameArea (juce::Rectangle<int> rowBounds)
{
    const auto area = rowBounds.withTrimmedTop (1).withTrimmedBottom (1);
    return area.withWidth (juce::jmin (juce::jmax (0, area.getWidth()), maxNameWidth));
}

juce::Rectangle<int> Base::editorArea (juce::Rectangle<int> rowBounds)
{
    const auto name = nameArea (rowBounds);
    return { name.getRight(), name.getY(), juce::jmax (0, rowBounds.getRight() - name.getRight() - 1), name.getHeight() };
}

void Base::notifyValueChanged (const juce::var& value)
{
    // Runs backwards and checks the size again after each call, because a listener may remove
    // itself or others. With three listeners, if the call at 2 leaves just one, min (2, 1) - 1
    // continues at 0 instead of reading past the end. The row itself must survive the callbacks,
    // as the loop still uses its members.
    for (int i = listeners.size() - 1; i >= 0; i = juce::jmin (i, listeners.size()) - 1)
        listeners.getUnchecked (i)->propertyValueChanged (this, value);
}

void Base::notifyRemoveRequested()
{
    for (int i = listeners.size() - 1; i >= 0; i = juce::jmin (i, listeners.size()) - 1)
        listeners.getUnchecked (i)->propertyRemoveRequested (this);
}

void Base::showNameLabel()
{
    addAndMakeVisible (nameLabel);
}

void Base::layOutRow (juce::Component& editor)
{
    nameLabel.setBounds (nameArea (getLocalBounds()));
    editor.setBounds (editorArea (getLocalBounds()));
}

// Trees compare by identity here, so a child node with an attribute of the same name is not
// mistaken for this one.
bool Base::isOwnAttribute (const juce::ValueTree& tree, const juce::Identifier& changed) const
{
    return changed == property && tree == node;
}

//==============================================================================
Checkbox::Checkbox (juce::ValueTree n, const juce::Identifier& p, const juce::String& help) : Base (std::move (n), p, help)
{
    showNameLabel();
    addAndMakeVisible (toggle);
    toggle.onClick = [this] { notifyValueChanged (toggle.getToggleState()); };
    refresh();
}

void Checkbox::resized()
{
    layOutRow (toggle);
}

void Checkbox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed)
{
    if (isOwnAttribute (tree, changed))
        refresh();
}

void Checkbox::refresh()
{
    toggle.setToggleState (static_cast<bool> (node[property]), juce::dontSendNotification);
}

//==============================================================================
Choice::Choice (juce::ValueTree n, const juce::Identifier& p, const juce::StringArray& entries, const juce::String& help)
    : Base (std::move (n), p, help)
{
    showNameLabel();
    addAndMakeVisible (comboBox);
    // Item ids start at 1 because a combo box uses 0 for "nothing selected". The stored value is
    // the position, one less than the id: the second entry has id 2 and is reported as 1. refresh
    // adds the one back.
    comboBox.addItemList (entries, 1);
    comboBox.onChange = [this] {
        if (const auto id = comboBox.getSelectedId(); id > 0)
            notifyValueChanged (id - 1);
    };
    refresh();
}

void Choice::resized()
{
    layOutRow (comboBox);
}

void Choice::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed)
{
    if (isOwnAttribute (tree, changed))
        refresh();
}

void Choice::refresh()
{
    // An id the list lacks leaves nothing selected.
    comboBox.setSelectedId (static_cast<int> (node[property]) + 1, juce::dontSendNotification);
}

//==============================================================================
ColourSelectorWithSwatches::ColourSelectorWithSwatches (int flags, int edgeGap, int gap, juce::Array<juce::Colour>* list)
    : juce::ColourSelector (flags, edgeGap, gap), swatches (list)
{
}

// The list is shared and not owned, and may be null. The selector then has no swatches to show.
int ColourSelectorWithSwatches::getNumSwatches() const
{
    return swatches != nullptr ? swatches->size() : 0;
}

// An index beyond the list yields a default colour, since the array's subscript operator checks
// its bounds.
juce::Colour ColourSelectorWithSwatches::getSwatchColour (int index) const
{
    return swatches != nullptr ? (*swatches)[index] : juce::Colour();
}

void ColourSelectorWithSwatches::setSwatchColour (int index, const juce::Colour& colour)
{
    if (swatches == nullptr || index < 0)
        return;
    // An index past the end appends one colour instead of filling the gap: with three swatches,
    // index 7 becomes entry 3.
    if (index < swatches->size())
        swatches->set (index, colour);
    else
        swatches->add (colour);
}

//==============================================================================
ColorPicker::ColorPicker (juce::ValueTree n, const juce::Identifier& p, const juce::String& help) : Base (std::move (n), p, help)
{
    showNameLabel();
    addAndMakeVisible (swatch);
    // The row takes the click, so that the whole swatch opens the selector.
    swatch.setInterceptsMouseClicks (false, false);
    swatch.setColour (juce::Label::outlineColourId, juce::Colour (53, 62, 67));
    refresh();
}

// An open selector belongs to its call-out box and can outlive the row, so the row has to
// unregister or the selector would call a destroyed listener. If the box has closed already, the
// pointer is null.
ColorPicker::~ColorPicker()
{
    if (auto* open = selector.getComponent())
        open->removeChangeListener (this);
}

void ColorPicker::resized()
{
    layOutRow (swatch);
}

void ColorPicker::mouseUp (const juce::MouseEvent& event)
{
    // The position is where the button was released, so dragging off the swatch before letting go
    // cancels the click.
    if (swatch.getBounds().contains (event.getPosition()))
        openSelector();
}

void ColorPicker::openSelector()
{
    using CS = juce::ColourSelector;
    auto newSelector = std::make_unique<ColourSelectorWithSwatches> (CS::showAlphaChannel | CS::showColourAtTop | CS::showSliders
                                                                         | CS::showColourspace,
                                                                     4, 7, swatches);
    newSelector->setName ("Label Color");
    newSelector->setCurrentColour (juce::Colour::fromString (node[property].toString()), juce::dontSendNotification);
    newSelector->setColour (CS::backgroundColourId, juce::Colours::transparentBlack);
    newSelector->setSize (300, 400);
    newSelector->addChangeListener (this);

    // Only the newest selector is followed. An earlier one may still be on screen, so it is
    // disconnected before its pointer is replaced.
    if (auto* previous = selector.getComponent())
        previous->removeChangeListener (this);
    // The pointer has to be taken before the next statement moves ownership into the call-out box.
    selector = newSelector.get();

    juce::CallOutBox::launchAsynchronously (std::move (newSelector), swatch.getScreenBounds(), nullptr);
}

void ColorPicker::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The colour is reported as a hexadecimal ARGB string, the form that refresh and openSelector
    // parse again.
    if (auto* open = selector.getComponent(); open != nullptr && source == open)
        notifyValueChanged (open->getCurrentColour().toString());
}

void ColorPicker::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed)
{
    // A change anywhere below the node may be ours (the node is the tree the
    // listener was added to); the colour is always read from the node.
    if (changed == property)
        refresh();
}

// The list must outlive the row and any selector opened from it. A selector that is already open
// keeps the list it was created with.
void ColorPicker::setColourSwatches (juce::Array<juce::Colour>* list)
{
    swatches = list;
}

void ColorPicker::refresh()
{
    swatch.setColour (juce::Label::backgroundColourId, juce::Colour::fromString (node[property].toString()));
    swatch.repaint();
}

//==============================================================================
String::String (juce::ValueTree n, const juce::Identifier& p, const juce::String& help) : Base (std::move (n), p, help)
{
    showNameLabel();
    addAndMakeVisible (editor);
    // A single click starts editing, and losing the focus commits the text instead of discarding
    // it.
    editor.setEditable (true, false, false);
    editor.setColour (juce::Label::backgroundColourId,
                      getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    editor.setMinimumHorizontalScale (1.0f);
    editor.onTextChange = [this] { notifyValueChanged (editor.getText()); };

    if (node.hasType (Ids::CustomProperties))
    {
        removeButton = std::make_unique<juce::TextButton> ("X");
        removeButton->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        removeButton->onClick = [this] {
            // Starts a new transaction first, so that the removal can be undone by itself. The row
            // does not delete the attribute; that is left to the listeners.
            if (undoManager != nullptr)
                undoManager->beginNewTransaction();
            notifyRemoveRequested();
        };
        addAndMakeVisible (*removeButton);
    }
    refresh();
}

void String::resized()
{
    layOutRow (editor);
    if (removeButton != nullptr)
    {
        // A square button over the left end of the name area: a row 24 high gives a side of 20 at
        // (4, 2).
        const auto side = juce::jmax (0, getHeight() - 4);
        removeButton->setBounds (4, 2, side, side);
    }
}

void String::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed)
{
    if (isOwnAttribute (tree, changed))
        refresh();
}

void String::refresh()
{
    editor.setText (node[property].toString(), juce::dontSendNotification);
}

//==============================================================================
Separator::Separator (juce::ValueTree n, const juce::Identifier& p) : Base (std::move (n), p, {}) {}

void Separator::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (53, 62, 67));
    // A line one pixel thick at half the height, with a one-pixel margin at both ends.
    g.fillRect (1, getHeight() / 2, juce::jmax (0, getWidth() - 2), 1);
}

} // namespace Zo::PimLayout::PropertyComponents

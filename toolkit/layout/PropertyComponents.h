#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace Zo::PimLayout::PropertyComponents
{

/** One row of the panel designer's property list: the attribute's name on
    the left, an editor on the right. A row shows its attribute and follows
    its changes but never writes the node; it reports the user's edits to its
    listeners (the designer), which decide what to write. Message thread
    only. */
class Base : public juce::Component,
             public juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void propertyValueChanged (Base* row, const juce::var& newValue) = 0;
        virtual void propertyRemoveRequested (Base* row) = 0;
    };

    Base (juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText);
    ~Base() override;

    /** Appends unless already present; not owned. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Only the colour rows keep the list; the designer hands every row the
        same one so that swatches are shared between all colour selectors. */
    virtual void setColourSwatches (juce::Array<juce::Colour>* swatches);

    /** Used only by the remove button of a custom-property row. */
    void setUndoManager (juce::UndoManager* manager) noexcept { undoManager = manager; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    juce::ValueTree& getNode() noexcept { return node; }
    const juce::Identifier& getProperty() const noexcept { return property; }
    const juce::String& getHelpText() const noexcept { return helpText; }

    /** The name label's width and the editor's area for a row of that size:
        the label takes up to 150 pixels, the editor the rest less one pixel
        at the right; one pixel off the top and the bottom. */
    static juce::Rectangle<int> nameArea (juce::Rectangle<int> rowBounds);
    static juce::Rectangle<int> editorArea (juce::Rectangle<int> rowBounds);

    static constexpr int maxNameWidth = 150;

protected:
    /** The walk tolerates listeners that remove themselves (or others)
        while being called: last added first, index clamped every step. */
    void notifyValueChanged (const juce::var& value);
    void notifyRemoveRequested();

    /** Shows the name label (every kind but the separator). */
    void showNameLabel();
    /** Places the name label and the editor as every editing row does. */
    void layOutRow (juce::Component& editor);
    /** True when the change is this row's attribute on its own node. */
    bool isOwnAttribute (const juce::ValueTree& tree, const juce::Identifier& changed) const;

    juce::ValueTree node;
    const juce::Identifier property;
    const juce::String helpText;
    juce::Array<Listener*> listeners;
    juce::UndoManager* undoManager = nullptr;
    juce::Label nameLabel;

    JUCE_DECLARE_NON_COPYABLE (Base)
};

/** A check box; reports the toggle state as a bool on every click. */
class Checkbox : public Base
{
public:
    Checkbox (juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText);

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override;

    juce::ToggleButton& getEditor() noexcept { return toggle; }

private:
    void refresh();
    juce::ToggleButton toggle;
};

/** A list of entries; the attribute holds the 0-based position. */
class Choice : public Base
{
public:
    Choice (juce::ValueTree node, const juce::Identifier& property, const juce::StringArray& entries,
            const juce::String& helpText);

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override;

    juce::ComboBox& getEditor() noexcept { return comboBox; }

private:
    void refresh();
    juce::ComboBox comboBox;
};

/** A colour selector whose swatches are a list shared with other selectors;
    setting a swatch past the end of the list appends it. */
class ColourSelectorWithSwatches : public juce::ColourSelector
{
public:
    ColourSelectorWithSwatches (int flags, int edgeGap, int gapAroundColourSpace, juce::Array<juce::Colour>* swatches);

    int getNumSwatches() const override;
    juce::Colour getSwatchColour (int index) const override;
    void setSwatchColour (int index, const juce::Colour& colour) override;

private:
    juce::Array<juce::Colour>* swatches;
};

/** A swatch of the attribute's colour; a click opens a colour selector in a
    call-out box and every colour picked there is reported as JUCE's colour
    text. The swatch changes only when the designer writes the node. */
class ColorPicker : public Base,
                    private juce::ChangeListener
{
public:
    ColorPicker (juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText);
    ~ColorPicker() override;

    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override;
    void setColourSwatches (juce::Array<juce::Colour>* swatches) override;

    juce::Label& getSwatch() noexcept { return swatch; }
    /** The selector of the open call-out box, or null. */
    ColourSelectorWithSwatches* getOpenSelector() const noexcept { return selector.getComponent(); }
    /** What a click on the swatch does. */
    void openSelector();

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void refresh();

    juce::Label swatch;
    juce::Array<juce::Colour>* swatches = nullptr;
    juce::Component::SafePointer<ColourSelectorWithSwatches> selector;
};

/** A text field edited on a single click; reports the text whenever it
    changes. A row of a "CustomProperties" node also has an "X" button that
    asks the designer to remove the attribute. */
class String : public Base
{
public:
    String (juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText);

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override;

    juce::Label& getEditor() noexcept { return editor; }
    /** Null unless the row edits a custom property. */
    juce::TextButton* getRemoveButton() noexcept { return removeButton.get(); }

private:
    void refresh();
    juce::Label editor;
    std::unique_ptr<juce::TextButton> removeButton;
};

/** A thin line between groups of rows; no label, no editor. */
class Separator : public Base
{
public:
    Separator (juce::ValueTree node, const juce::Identifier& property);
    void paint (juce::Graphics& g) override;
};

} // namespace Zo::PimLayout::PropertyComponents

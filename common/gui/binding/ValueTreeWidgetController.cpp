/*
 * Ties widgets to the properties of one node in both directions. When a property changes, the
 * widget's UpdateFunction runs a refresh that shows the value; when the user acts, a read function
 * turns the widget's state into a value, which is written to the node and shown again as the node
 * stored it. The specific binds mostly supply these two functions and pass them to a general bind,
 * which hooks the widget up and runs the first refresh. Widgets are not owned, so a guard for each
 * one keeps refreshes off those already deleted.
 */
#include "common/gui/binding/ValueTreeWidgetController.h"
#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/sliders/Slider.h"

#include <cmath>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    // Decides whether a default can serve as a slider's reset value. A bool counts, as 0 or 1; a
    // string does not, even if it holds digits.
    bool isNumeric (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble() || v.isBool(); }

    // Gives the first match, or -1 when the value is absent or the list is no array. Callers build
    // on the -1: a cycle button adds 1 to reach the first entry, and a combo box clears its
    // selection. The comparison is by value across number types, so an int 2 finds a 2.0.
    int indexOfValue (const juce::var& list, const juce::var& value)
    {
        if (const auto* values = list.getArray())
            for (int i = 0; i < values->size(); ++i)
                if ((*values)[i] == value)
                    return i;
        return -1;
    }
} // namespace

ValueTreeWidgetController::ValueTreeWidgetController (UpdateQueue* queue, const Node& nodeToBind)
    : ValueTreeController (queue),
      node (nodeToBind)
{
    addNode (node);
}

// Click, slider and label callbacks may stay behind in widgets that outlive the controller. They
// hold a weak pointer to aliveToken and do nothing once it has expired with this object.
ValueTreeWidgetController::~ValueTreeWidgetController()
{
    *aliveToken = false;
    // Resets first: each removes its mouse listener from a slider that may
    // still exist.
    sliderResets.clear();
    buttonFunctions.clear();
    sliderFunctions.clear();
    comboBoxFunctions.clear();
    labelFunctions.clear();
    comboBoxReaders.clear();
    // Last, because refreshes consult the guards through isAlive.
    widgetGuards.clear();
}

//==============================================================================
UpdateFunction* ValueTreeWidgetController::acquireUpdateFunction (FunctionMap& map, juce::Component* widget,
                                                                  const juce::Identifier& key)
{
    // A widget has one function per map. Binding it again gives that function a new key instead of
    // adding a second one, which would leave the old property still driving the widget.
    if (const auto found = map.find (widget); found != map.end())
    {
        // setKeys runs the old callback once against the new key; the caller
        // installs the new one right after.
        found->second->setKeys ({ key });
        return found->second.get();
    }

    // There is no callback yet, so nothing is shown here; the caller installs the refresh and then
    // runs it with invokeNow.
    auto function = std::make_unique<UpdateFunction>();
    function->setKeys ({ key });
    function->attachTo (this, true);
    auto* raw = function.get();
    map[widget] = std::move (function);
    // The map's key is a bare address and cannot tell whether the widget still exists; the
    // SafePointer becomes null when it is deleted.
    widgetGuards[widget] = std::make_unique<juce::Component::SafePointer<juce::Component>> (widget);
    return raw;
}

// Destroys the UpdateFunction that the widget's callback may have captured as a plain pointer, so
// the unbind methods detach a living widget before they call this.
void ValueTreeWidgetController::forget (FunctionMap& map, const juce::Component* widget)
{
    widgetGuards.erase (widget);
    map.erase (widget);
}

// False for a deleted widget and for one that was never bound. The argument is used only as a key
// and not dereferenced, so a pointer to a deleted widget may be passed.
bool ValueTreeWidgetController::isAlive (const juce::Component* widget) const
{
    const auto found = widgetGuards.find (widget);
    return found != widgetGuards.end() && found->second->getComponent() != nullptr;
}

// Asked before a bind touches the widget or fetches the definition. The specific binds ask first
// and the general ones ask again, since those can also be called directly; a missing key stops at
// the first question and is logged once.
bool ValueTreeWidgetController::declares (const juce::Identifier& key) const
{
    if (node.hasDefinition (key))
        return true;
    // A panel or screen that names a key its node lacks is a programming or
    // data fault, but one control must never take the whole process down:
    // the control stays as it is, inert.
    juce::Logger::writeToLog ("Qel 3: a control bound to \"" + key.toString() + "\" is left inert; the node "
                              + node.getType().toString() + " declares no such key.");
    return false;
}

juce::String ValueTreeWidgetController::displayText (const PropertyDefinition& definition, const juce::var& value) const
{
    return definition.toDisplayText ? definition.toDisplayText (value) : value.toString();
}

// Null when the widget is in none of the four maps.
UpdateFunction* ValueTreeWidgetController::getUpdateFunction (const juce::Component* widget) const
{
    for (const auto* map : { &buttonFunctions, &sliderFunctions, &comboBoxFunctions, &labelFunctions })
        if (const auto found = map->find (widget); found != map->end())
            return found->second.get();
    return nullptr;
}

template <typename Widget>
void ValueTreeWidgetController::setRefresh (UpdateFunction* function, Widget* widget, const juce::Identifier& key,
                                            RefreshFunction<Widget> refresh)
{
    // The value is fetched when the callback runs, not when the change was made, so a delayed run
    // shows the latest state. The guard is tested first because the widget may have been deleted
    // in the meantime.
    function->setCallback ([this, widget, key, refresh = std::move (refresh)] {
        if (isAlive (widget) && refresh)
            refresh (widget, node.getProperty (key));
    });
}

template <typename Widget>
void ValueTreeWidgetController::writeBack (Widget* widget, UpdateFunction* function, const juce::Identifier& key,
                                           const ReadFunction<Widget>& read)
{
    // Read before the write so that a read function can derive the next value from the stored one,
    // as toggle and cycle buttons do. Without a read function the current value is written back.
    const auto current = node.getProperty (key);
    node.setProperty (key, read ? read (widget, current) : current);
    // Shows the stored, constrained value now and drops the queued run the
    // write itself caused.
    function->invokeNow();
}

//==============================================================================
void ValueTreeWidgetController::bindButton (Pim::LambdaButton* button, const juce::Identifier& key,
                                            RefreshFunction<Pim::LambdaButton> refresh, ReadFunction<Pim::LambdaButton> read)
{
    if (! declares (key))
        return;
    auto* function = acquireUpdateFunction (buttonFunctions, button, key);
    setRefresh (function, button, key, std::move (refresh));

    // The button keeps this lambda and may outlive the controller, so the token is tested before
    // this or function is used.
    std::weak_ptr<bool> alive = aliveToken;
    button->setClickFunction ([this, alive, function, key, read = std::move (read)] (Pim::LambdaButton* b) {
        if (! alive.expired())
            writeBack (b, function, key, read);
    });

    // Shows the stored value at once instead of waiting for its first change.
    function->invokeNow();
}

void ValueTreeWidgetController::bindToggleButton (Pim::LambdaButton* button, const juce::Identifier& key)
{
    if (! declares (key))
        return;
    // The button's own toggle state is for display only. A click negates the value in the node, so
    // a stored true becomes false whatever the button shows, and the refresh sets the state
    // without notifying.
    bindButton (
        button, key, [] (Pim::LambdaButton* b, const juce::var& v) { b->setToggleState (static_cast<bool> (v), juce::dontSendNotification); },
        [] (Pim::LambdaButton*, const juce::var& current) { return juce::var (! static_cast<bool> (current)); });
}

void ValueTreeWidgetController::bindCycleButton (Pim::LambdaButton* button, const juce::Identifier& key)
{
    if (! declares (key))
        return;
    // Copied, because the lambdas below outlive this call.
    const auto definition = node.getPropertyDefinition (key);
    const auto allowed = definition.attributes.getWithDefault (Ids::AllowedValues, {});

    bindButton (
        button, key,
        [this, definition] (Pim::LambdaButton* b, const juce::var& v) { b->setButtonText (displayText (definition, v)); },
        [allowed] (Pim::LambdaButton*, const juce::var& current) {
            const auto* values = allowed.getArray();
            // Without entries the value stays as it is; this also keeps the modulo below from
            // dividing by zero.
            if (values == nullptr || values->isEmpty())
                return current;
            // With 10, 20, 30 allowed, a current 20 has index 1 and gives 30, and 30 gives 3 % 3 =
            // 0, so 10. A value outside the list has index -1 and also leads to the first entry.
            return (*values)[(indexOfValue (allowed, current) + 1) % values->size()];
        });
}

void ValueTreeWidgetController::bindRadioButton (Pim::LambdaButton* button, const juce::Identifier& key, const juce::var& value)
{
    if (! declares (key))
        return;
    // Buttons bound to one key with different values act as a group through the node alone: a
    // click writes this button's value, and each button's refresh lights it only if the stored
    // value equals its own. Clicking the lit one writes the same value and leaves it lit.
    bindButton (
        button, key, [value] (Pim::LambdaButton* b, const juce::var& v) { b->setToggleState (v == value, juce::dontSendNotification); },
        [value] (Pim::LambdaButton*, const juce::var&) { return value; });
}

void ValueTreeWidgetController::unbindButton (Pim::LambdaButton* button)
{
    // A deleted button took its click function with it, so only the entries here remain to be
    // removed.
    if (isAlive (button))
        button->setClickFunction ({});
    forget (buttonFunctions, button);
}

//==============================================================================
void ValueTreeWidgetController::bindSlider (juce::Slider* slider, const juce::Identifier& key)
{
    if (! declares (key))
        return;
    const auto& definition = node.getPropertyDefinition (key);

    // Set before the general bind, whose range and first value can already redraw the text. A
    // definition without a converter leaves the slider's own function in place.
    if (definition.toDisplayText)
        slider->textFromValueFunction = [toText = definition.toDisplayText] (double v) { return toText (juce::var (v)); };
    if (definition.fromDisplayText)
        slider->valueFromTextFunction = [fromText = definition.fromDisplayText] (const juce::String& text) {
            return static_cast<double> (fromText (text));
        };

    // The refresh does not notify, or it would set off another write. The slider's raw value goes
    // to the node, and the refresh after the write corrects the slider: if the node stores 3 for
    // 3.4, it moves to 3.
    bindSliderWith (
        slider, key, [] (juce::Slider* s, const juce::var& v) { s->setValue (static_cast<double> (v), juce::dontSendNotification); },
        [] (juce::Slider* s, const juce::var&) { return juce::var (s->getValue()); });
}

// Null means either that the slider is not bound here or that it is a plain juce::Slider whose
// reset has not been made yet. bindSliderWith relies on the second meaning, which is why it
// acquires the update function before asking.
Pim::CtrlClickReset* ValueTreeWidgetController::getCtrlClickReset (juce::Slider* slider) const
{
    if (sliderFunctions.count (slider) == 0)
        return nullptr;
    if (const auto found = sliderResets.find (slider); found != sliderResets.end())
        return found->second.get();
    // The toolkit's slider and knob carry the gesture themselves; a second
    // listener would race theirs to another value.
    if (auto* own = dynamic_cast<Pim::Slider*> (slider))
        return &own->getCtrlClickReset();
    if (auto* knob = dynamic_cast<Pim::Knob*> (slider))
        return &knob->getCtrlClickReset();
    return nullptr;
}

void ValueTreeWidgetController::bindSliderWith (juce::Slider* slider, const juce::Identifier& key,
                                                RefreshFunction<juce::Slider> refresh, ReadFunction<juce::Slider> read)
{
    if (! declares (key))
        return;
    auto* function = acquireUpdateFunction (sliderFunctions, slider, key);
    setRefresh (function, slider, key, std::move (refresh));

    const auto& definition = node.getPropertyDefinition (key);
    const auto& attributes = definition.attributes;

    // Continuous on purpose: the definition's Interval is the node's business.
    if (attributes.contains (Ids::Min) && attributes.contains (Ids::Max))
        slider->setRange (static_cast<double> (attributes[Ids::Min]), static_cast<double> (attributes[Ids::Max]), 0.0);

    const auto type = definition.getType();
    if (type == Ids::Types::Int32)
    {
        // Affects the text only; the slider itself still moves continuously.
        slider->setNumDecimalPlacesToDisplay (0);
    }
    else if ((type == Ids::Types::Float32 || type == Ids::Types::Float64) && attributes.contains (Ids::MidPoint))
    {
        // Chooses the skew that puts the midpoint at half the slider's travel. With a range of 0
        // to 100 and a midpoint of 25 the proportion is 0.25 and the skew log 0.5 / log 0.25 =
        // 0.5; half travel then gives 0.5 ^ (1 / 0.5) = 0.25, which is 25.
        const auto min = slider->getMinimum(), max = slider->getMaximum();
        const auto mid = static_cast<double> (attributes[Ids::MidPoint]);
        const auto proportion = (mid - min) / (max - min);
        // A midpoint on or beyond either end has no usable skew: a proportion of 1 would divide by
        // log 1 = 0, and one of 0 or less has no finite logarithm. The slider then keeps the skew
        // it had.
        if (max > min && proportion > 0.0 && proportion < 1.0)
            slider->setSkewFactor (std::log (0.5) / std::log (proportion), false);
    }

    // Return to default: Ctrl pressed and released without moving. JUCE's
    // own return value would also act on a double-click and at the press of
    // a Ctrl-drag, so it stays off.
    slider->setDoubleClickReturnValue (false, 0.0);
    const auto defaultValue = definition.makeDefaultValue();
    auto* reset = getCtrlClickReset (slider);
    if (reset == nullptr)
        reset = (sliderResets[slider] = std::make_unique<Pim::CtrlClickReset> (*slider)).get();
    // A default that is not a number switches the gesture off, so the 0.0 is never applied.
    reset->setResetValue (isNumeric (defaultValue) ? static_cast<double> (defaultValue) : 0.0);
    reset->setEnabled (isNumeric (defaultValue));

    std::weak_ptr<bool> alive = aliveToken;
    slider->onValueChange = [this, alive, slider, function, key, read = std::move (read)] {
        if (! alive.expired())
            writeBack (slider, function, key, read);
    };

    // Comes after range and skew, since a slider clips what it is given: a stored 40 would show as
    // 10 on JUCE's initial range of 0 to 10.
    function->invokeNow();
}

// Removes the value callback and a reset made here. Range, skew and text functions stay as the
// binding left them.
void ValueTreeWidgetController::unbindSlider (juce::Slider* slider)
{
    if (isAlive (slider))
        slider->onValueChange = nullptr;
    sliderResets.erase (slider);
    forget (sliderFunctions, slider);
}

//==============================================================================
void ValueTreeWidgetController::bindComboBox (juce::ComboBox* combo, const juce::Identifier& key)
{
    if (! declares (key))
        return;
    const auto& definition = node.getPropertyDefinition (key);
    const auto allowed = definition.attributes.getWithDefault (Ids::AllowedValues, {});
    const auto* values = allowed.getArray();
    // Without a list of allowed values the box keeps its items and is not bound.
    if (values == nullptr)
        return;

    // No change message: a queued one would write back whatever the refresh
    // below selects, and binding must write nothing.
    combo->clear (juce::dontSendNotification);
    const auto names = definition.attributes.getWithDefault (Ids::AllowedValuesNames, {});
    const auto* nameList = names.getArray();
    // Ids start at 1 because JUCE uses 0 for no selection. The position, not the id, leads from an
    // item back to its value, so the items must keep the order of the list.
    for (int i = 0; i < values->size(); ++i)
        combo->addItem (nameList != nullptr ? (*nameList)[i].toString() : (*values)[i].toString(), i + 1);

    const auto defaultValue = definition.makeDefaultValue();
    bindComboBoxWith (
        combo, key, [allowed] (juce::ComboBox* c, const juce::var& v) { c->setSelectedItemIndex (indexOfValue (allowed, v), juce::dontSendNotification); },
        [allowed, defaultValue] (juce::ComboBox* c, const juce::var&) {
            // No selection gives -1, and the default is written instead. The list cannot be null
            // here, as binding stopped above if it was no array.
            const auto index = c->getSelectedItemIndex();
            const auto* list = allowed.getArray();
            return index >= 0 && index < list->size() ? (*list)[index] : defaultValue;
        });
}

void ValueTreeWidgetController::bindComboBoxWith (juce::ComboBox* combo, const juce::Identifier& key,
                                                  RefreshFunction<juce::ComboBox> refresh, ReadFunction<juce::ComboBox> read)
{
    if (! declares (key))
        return;
    auto* function = acquireUpdateFunction (comboBoxFunctions, combo, key);
    combo->addListener (this); // a second registration is ignored
    // Stored by box because changes arrive through the shared listener, not through a lambda that
    // could carry the read function. Binding again replaces it.
    comboBoxReaders[combo] = std::move (read);
    setRefresh (function, combo, key, std::move (refresh));
    function->invokeNow();
}

// Shows the stored value again without writing, for instance after the items were changed from
// outside. A box that is not bound is ignored.
void ValueTreeWidgetController::refreshComboBox (juce::ComboBox* combo)
{
    if (const auto found = comboBoxFunctions.find (combo); found != comboBoxFunctions.end())
        found->second->invokeNow();
}

// Serves all bound boxes. The key is taken from the update function, so a box that was bound again
// writes to its newest key.
void ValueTreeWidgetController::comboBoxChanged (juce::ComboBox* combo)
{
    const auto found = comboBoxFunctions.find (combo);
    if (found == comboBoxFunctions.end() || found->second->getKeys().isEmpty())
        return;
    writeBack (combo, found->second.get(), found->second->getKeys().getFirst(), comboBoxReaders[combo]);
}

void ValueTreeWidgetController::unbindComboBox (juce::ComboBox* combo)
{
    if (isAlive (combo))
        combo->removeListener (this);
    comboBoxReaders.erase (combo);
    forget (comboBoxFunctions, combo);
}

//==============================================================================
void ValueTreeWidgetController::bindLabel (juce::Label* label, const juce::Identifier& key)
{
    if (! declares (key))
        return;
    const auto definition = node.getPropertyDefinition (key);

    bindLabelWith (
        label, key, [this, definition] (juce::Label* l, const juce::var& v) { l->setText (displayText (definition, v), juce::dontSendNotification); },
        [definition] (juce::Label* l, const juce::var&) {
            // False asks for the label's committed text, not the contents of an open editor.
            // Without a converter the text goes to the node as a string.
            const auto text = l->getText (false);
            return definition.fromDisplayText ? definition.fromDisplayText (text) : juce::var (text);
        });
}

void ValueTreeWidgetController::bindLabelWith (juce::Label* label, const juce::Identifier& key,
                                               RefreshFunction<juce::Label> refresh, ReadFunction<juce::Label> read)
{
    if (! declares (key))
        return;
    const auto& attributes = node.getPropertyDefinition (key).attributes;
    auto* function = acquireUpdateFunction (labelFunctions, label, key);
    setRefresh (function, label, key, std::move (refresh));

    // Applied each time editing starts, because a label creates a new editor for every edit.
    // Either attribute is enough: a missing length converts to 0, which JUCE takes as no limit.
    if (attributes.contains (Ids::AllowedCharacters) || attributes.contains (Ids::MaxNumChars))
    {
        const auto characters = attributes[Ids::AllowedCharacters].toString();
        const auto maxChars = static_cast<int> (attributes[Ids::MaxNumChars]);
        label->onEditorShow = [label, characters, maxChars] {
            if (auto* editor = label->getCurrentTextEditor())
                editor->setInputRestrictions (maxChars, characters);
        };
    }

    std::weak_ptr<bool> alive = aliveToken;
    label->onTextChange = [this, alive, label, function, key, read = std::move (read)] {
        if (! alive.expired())
            writeBack (label, function, key, read);
    };

    function->invokeNow();
}

// Input restrictions stay on the label; their callback holds the label and copied limits, nothing
// of the controller.
void ValueTreeWidgetController::unbindLabel (juce::Label* label)
{
    if (isAlive (label))
        label->onTextChange = nullptr;
    forget (labelFunctions, label);
}
} // namespace Zo::Products::Qel3::Common::State

/*
 * Keeps a plug-in's parameters and a juce::ValueTree in step, in both directions. Changes from the
 * host or from code pass through setValueInternal, which snaps, stores, marks the parameter and
 * tells its listeners; a timer on the message thread later copies marked values into the tree.
 * Edits to the tree, undo included, come back through the parameter's own tree listener and are
 * not marked, so they do not echo. When parameter nodes are added, removed or given another id, or
 * the whole state is replaced, each parameter is bound again to the node with its id.
 */
#include "toolkit/core/AudioProcessorState.h"

#include <algorithm>

namespace Zo::Pim::AudioProcessorState
{

// These names are part of the tree's format: nodes are recognised and matched by them, so a state
// stored under other names would no longer connect.
const juce::Identifier AudioProcessorValueTreeState::paramType ("PARAM");
const juce::Identifier AudioProcessorValueTreeState::idProperty ("id");
const juce::Identifier AudioProcessorValueTreeState::valueProperty ("value");

//==============================================================================
AudioProcessorParameter::AudioProcessorParameter (AudioProcessorValueTreeState& o, const juce::String& parameterId,
                                                  const juce::String& name, juce::NormalisableRange<float> r,
                                                  float defaultVal, Functions f)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { parameterId }, name),
      owner (o)
{
    // Must come first, because the tree below is filled from the value set here.
    reset (std::move (r), defaultVal, std::move (f));
    // A free-standing node that serves until updateParameterConnections() binds the parameter to a
    // child of the state.
    tree = juce::ValueTree (AudioProcessorValueTreeState::paramType);
    tree.setProperty (AudioProcessorValueTreeState::idProperty, parameterId, owner.getUndoManager());
    tree.setProperty (AudioProcessorValueTreeState::valueProperty, value.load(), owner.getUndoManager());
    // Listening starts only after the properties are in place, so filling them does not call back
    // into the constructor.
    tree.addListener (this);
}

AudioProcessorParameter::~AudioProcessorParameter()
{
    tree.removeListener (this);
}

// Stores the value directly: no listener is called and nothing is marked for the tree.
void AudioProcessorParameter::reset (juce::NormalisableRange<float> r, float defaultVal, Functions f)
{
    range = std::move (r);
    functions = std::move (f);
    // The new range must already be in place, so that the default is snapped to it and not to the
    // old one.
    defaultValue = range.snapToLegalValue (defaultVal);
    value = defaultValue;
}

// A conversion function, if given, takes the place of the range's own mapping. Without one, 2.5 in
// a linear range of 0 to 10 becomes 0.25.
float AudioProcessorParameter::toNormalised (float v) const
{
    return functions.valueToNormalised ? functions.valueToNormalised (v) : range.convertTo0to1 (v);
}

float AudioProcessorParameter::fromNormalised (float normalised) const
{
    return functions.normalisedToValue ? functions.normalisedToValue (normalised) : range.convertFrom0to1 (normalised);
}

float AudioProcessorParameter::getValue() const { return toNormalised (value.load()); }
float AudioProcessorParameter::getDefaultValue() const { return toNormalised (defaultValue); }
// The host's way in, with a value from 0 to 1. It may be called on the audio thread, so the tree
// is only marked here and written later by the timer.
void AudioProcessorParameter::setValue (float normalisedValue) { setValueInternal (fromNormalised (normalisedValue), true); }

juce::String AudioProcessorParameter::getText (float normalisedValue, int maximumLength) const
{
    const float v = fromNormalised (normalisedValue);
    // A host asks for text whether or not we have a formatter; an exception
    // would cross into the host, so fall back to the number.
    const auto text = functions.hostValueToText ? functions.hostValueToText (v) : juce::String (v);
    // A maximum of zero or less means no limit.
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float AudioProcessorParameter::getValueForText (const juce::String& text) const
{
    // Without a parser, text that holds no number reads as 0, which is then normalised like any
    // other value.
    return toNormalised (functions.hostTextToValue ? functions.hostTextToValue (text) : text.getFloatValue());
}

void AudioProcessorParameter::setValueInternal (float newValue, bool markForTree)
{
    const float v = range.snapToLegalValue (newValue);
    if (v == value.load())
        return;

    // Stored before the mark is set, so whoever takes the mark reads this value or a newer one.
    value = v;
    if (markForTree)
        needsTreeUpdate = 1;

    notifying = true;
    // Counting down lets a listener remove itself during its call without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->parameterValueChanged (getParameterID(), v);
    notifying = false;
}

void AudioProcessorParameter::setRawValue (float newValue)
{
    setValueInternal (newValue, true);
}

// The host is told even when the value did not change. It gets getValue(), read afresh, and so
// sees the snapped result and not the number asked for.
void AudioProcessorParameter::setValueNotifyingHost (float newValue)
{
    setValueInternal (newValue, true);
    if (auto* broadcaster = owner.getChangeBroadcaster())
        broadcaster->broadcastParameterChange (getParameterIndex(), getValue());
    else
        sendValueChangedMessageToListeners (getValue());
}

// Gestures may nest: the host hears only the outermost begin and end, while the parameter's
// listeners hear each one. Two begins and one end leave the host's gesture open.
void AudioProcessorParameter::beginGesture()
{
    if (++gestureDepth == 1)
        beginChangeGesture();
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->gestureBegan (getParameterID());
}

void AudioProcessorParameter::endGesture()
{
    // An unmatched end would leave the host waiting for an end that never comes.
    if (gestureDepth == 0)
        return;
    if (--gestureDepth == 0)
        endChangeGesture();
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->gestureEnded (getParameterID());
}

// Tests and clears the mark in one atomic step. A change arriving afterwards sets it again and is
// picked up on a later tick.
bool AudioProcessorParameter::takeTreeUpdate() noexcept
{
    int32_t expected = 1;
    return needsTreeUpdate.compare_exchange_strong (expected, 0);
}

void AudioProcessorParameter::copyValueToTree()
{
    tree.setProperty (AudioProcessorValueTreeState::valueProperty, value.load(), owner.getUndoManager());
}

void AudioProcessorParameter::setTree (juce::ValueTree newTree)
{
    tree.removeListener (this);
    tree = std::move (newTree);
    tree.addListener (this);

    // A node without a value property gives the default.
    const float v = range.snapToLegalValue ((float) tree.getProperty (AudioProcessorValueTreeState::valueProperty, defaultValue));
    // The value came from the tree, so it is not marked. If snapping altered it, the node keeps
    // its own number: 1.1 may stay in the tree while the parameter holds 1.0.
    if (v != value.load())
        setValueInternal (v, false);
}

void AudioProcessorParameter::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes in nodes below this one are reported here too, so the node is checked as well as the
    // property.
    if (changed == tree && property == AudioProcessorValueTreeState::valueProperty)
        setValueInternal ((float) tree.getProperty (AudioProcessorValueTreeState::valueProperty, defaultValue), false);
}

void AudioProcessorParameter::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void AudioProcessorParameter::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
AudioProcessorValueTreeState::AudioProcessorValueTreeState (juce::AudioProcessor& p, juce::UndoManager* um)
    : processor (p), broadcaster (dynamic_cast<AudioProcessorChangeBroadcaster*> (&p)), undoManager (um)
{
    state.addListener (this);
    // The first tick comes after 10 ms; from then on timerCallback() picks the interval.
    startTimer (10);
}

AudioProcessorValueTreeState::~AudioProcessorValueTreeState()
{
    // The timer goes first, so no tick can arrive while the rest is being taken down.
    stopTimer();
    state.removeListener (this);
}

// Searches the processor's list on each call and passes over parameters of other types. An unknown
// id gives null.
AudioProcessorParameter* AudioProcessorValueTreeState::getParameter (const juce::String& parameterId) const
{
    for (auto* p : processor.getParameters())
        if (auto* ours = dynamic_cast<AudioProcessorParameter*> (p); ours != nullptr && ours->getParameterID() == parameterId)
            return ours;
    return nullptr;
}

// The Value is tied to the node bound at this moment: once the parameter is given another node, it
// still refers to the old one. An unknown id gives a Value connected to nothing.
juce::Value AudioProcessorValueTreeState::getParameterAsValue (const juce::String& parameterId) const
{
    if (auto* p = getParameter (parameterId))
        return juce::ValueTree (p->getTree()).getPropertyAsValue (valueProperty, undoManager);
    return {};
}

void AudioProcessorValueTreeState::addParameterListener (const juce::String& parameterId, AudioProcessorParameter::Listener* listener)
{
    // An unknown id is ignored without notice, so the parameter must exist before listeners are
    // added.
    if (auto* p = getParameter (parameterId))
        p->addListener (listener);
}

void AudioProcessorValueTreeState::removeParameterListener (const juce::String& parameterId, AudioProcessorParameter::Listener* listener)
{
    if (auto* p = getParameter (parameterId))
        p->removeListener (listener);
}

void AudioProcessorValueTreeState::addTreeListener (juce::ValueTree::Listener* listener)
{
    if (listener != nullptr)
        treeListeners.addIfNotAlreadyThere (listener);
}

void AudioProcessorValueTreeState::removeTreeListener (juce::ValueTree::Listener* listener)
{
    treeListeners.removeFirstMatchingValue (listener);
}

void AudioProcessorValueTreeState::timerCallback()
{
    bool wrote = false;
    for (auto* p : processor.getParameters())
        if (auto* ours = dynamic_cast<AudioProcessorParameter*> (p); ours != nullptr && ours->takeTreeUpdate())
        {
            ours->copyValueToTree();
            wrote = true;
        }

    const int period = getTimerInterval();
    // Ticks quickly while values move and slows down when idle. After a write the next tick is 20
    // ms away; without one it is 50, then 70, 90 and so on up to 500.
    startTimer (wrote ? 20 : period < 30 ? 50
                                         : std::min (period + 20, 500));
}

void AudioProcessorValueTreeState::updateParameterConnections()
{
    // Appending a child below calls valueTreeChildAdded(), which leads back here; the flag stops
    // that second pass.
    if (updatingConnections || ! state.isValid())
        return;

    const juce::ScopedValueSetter<bool> busy (updatingConnections, true);
    for (auto* p : processor.getParameters())
    {
        auto* ours = dynamic_cast<AudioProcessorParameter*> (p);
        if (ours == nullptr)
            continue;

        auto child = state.getChildWithProperty (idProperty, ours->getParameterID());
        if (! child.isValid())
        {
            // A new child starts from the parameter's current value.
            child = juce::ValueTree (paramType);
            // No undo manager here: the node is not yet part of the state, so adding it is the
            // single step to undo.
            child.setProperty (idProperty, ours->getParameterID(), nullptr);
            child.setProperty (valueProperty, ours->getRawValue(), nullptr);
            state.appendChild (child, undoManager);
        }
        // An existing node wins over the parameter, which takes on the node's value.
        ours->setTree (child);
    }
}

template <typename Call>
void AudioProcessorValueTreeState::forward (Call&& call)
{
    for (int i = treeListeners.size(); --i >= 0;)
        call (*treeListeners.getUnchecked (i));
}

void AudioProcessorValueTreeState::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only an id changed on a direct parameter child of the state can alter which node belongs to
    // which parameter.
    if (property == idProperty && tree.hasType (paramType) && tree.getParent() == state)
        updateParameterConnections();
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreePropertyChanged (tree, property); });
}

void AudioProcessorValueTreeState::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state && child.hasType (paramType))
        updateParameterConnections();
    // Forwarded after the rebinding, so outside listeners find the parameters already connected to
    // their new nodes.
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreeChildAdded (parent, child); });
}

void AudioProcessorValueTreeState::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    // The child is already gone at this point, so its parameter gets a new node holding its
    // current value.
    if (parent == state && child.hasType (paramType))
        updateParameterConnections();
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreeChildRemoved (parent, child, index); });
}

void AudioProcessorValueTreeState::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    // Nodes are matched by id and not by position, so a new order needs no rebinding.
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreeChildOrderChanged (parent, oldIndex, newIndex); });
}

void AudioProcessorValueTreeState::valueTreeParentChanged (juce::ValueTree& tree)
{
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreeParentChanged (tree); });
}

void AudioProcessorValueTreeState::valueTreeRedirected (juce::ValueTree& tree)
{
    // Reached when another tree is assigned to `state`, for instance on loading; the parameters
    // then take their values from the new tree.
    if (tree == state)
        updateParameterConnections();
    forward ([&] (juce::ValueTree::Listener& l) { l.valueTreeRedirected (tree); });
}

} // namespace Zo::Pim::AudioProcessorState

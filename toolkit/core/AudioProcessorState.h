#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace Zo::Pim::AudioProcessorState
{

class AudioProcessorValueTreeState;

/** A processor that wants to hear of parameter changes made through
    AudioProcessorParameter::setValueNotifyingHost implements this. */
class AudioProcessorChangeBroadcaster
{
public:
    virtual ~AudioProcessorChangeBroadcaster() = default;
    virtual void broadcastParameterChange (int parameterIndex, float normalisedValue) = 0;
};

/** A float host parameter whose value is mirrored into a "PARAM" child
    ("id", "value") of its owner's state tree.

    setValue and the raw setters may run on any thread: they change the
    value, call the listeners on that thread and mark the parameter; the
    tree is only touched on the message thread (by the owner's timer and by
    tree callbacks). */
class AudioProcessorParameter : public juce::AudioProcessorParameterWithID,
                                private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterValueChanged (const juce::String& parameterId, float newValue) = 0;
        virtual void gestureBegan (const juce::String&) {}
        virtual void gestureEnded (const juce::String&) {}
    };

    using ValueToText = std::function<juce::String (float)>;
    using TextToValue = std::function<float (const juce::String&)>;
    using Conversion = std::function<float (float)>;

    struct Functions
    {
        ValueToText valueToText; // for the user interface
        TextToValue textToValue; // for the user interface
        ValueToText hostValueToText;
        TextToValue hostTextToValue;
        Conversion valueToNormalised;
        Conversion normalisedToValue;
    };

    AudioProcessorParameter (AudioProcessorValueTreeState& owner, const juce::String& parameterId, const juce::String& name,
                             juce::NormalisableRange<float> range, float defaultValue, Functions functions = {});
    ~AudioProcessorParameter() override;

    void reset (juce::NormalisableRange<float> range, float defaultValue, Functions functions = {});

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float normalisedValue) override;
    float getDefaultValue() const override;
    /** The host text function's text; the plain number when none is set. */
    juce::String getText (float normalisedValue, int maximumLength) const override;
    /** The host parse function's value; the plain number when none is set. */
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return true; }

    void setValueInternal (float newValue, bool markForTree);
    void setRawValue (float newValue);
    void setValueNotifyingHost (float newValue);

    void beginGesture();
    void endGesture();

    /** True once after every marked change. */
    bool takeTreeUpdate() noexcept;
    void copyValueToTree();
    void setTree (juce::ValueTree newTree);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    AudioProcessorValueTreeState& getOwner() const noexcept { return owner; }
    const juce::ValueTree& getTree() const noexcept { return tree; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    float getRawValue() const noexcept { return value.load(); }
    float getRawDefaultValue() const noexcept { return defaultValue; }
    int getGestureDepth() const noexcept { return gestureDepth; }
    const Functions& getFunctions() const noexcept { return functions; }

private:
    float toNormalised (float v) const;
    float fromNormalised (float normalised) const;
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;

    AudioProcessorValueTreeState& owner;
    juce::ValueTree tree;
    std::atomic<int32_t> needsTreeUpdate { 0 };
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    std::atomic<float> value { 0.0f };
    int gestureDepth = 0;
    bool notifying = false;
    juce::Array<Listener*> listeners;
    Functions functions;
};

/** Mirrors a processor's AudioProcessorParameters into `state`: one "PARAM"
    child per parameter, connected whenever the state is replaced or its
    children change, and refreshed from the parameters by a message-thread
    timer that runs every 20 ms after a change and slows to 500 ms when idle.
    Assign a loaded tree to `state` to push its values into the parameters.
    Message thread only. */
class AudioProcessorValueTreeState : public juce::Timer,
                                     private juce::ValueTree::Listener
{
public:
    AudioProcessorValueTreeState (juce::AudioProcessor& processor, juce::UndoManager* undoManager);
    ~AudioProcessorValueTreeState() override;

    AudioProcessorParameter* getParameter (const juce::String& parameterId) const;
    juce::Value getParameterAsValue (const juce::String& parameterId) const;

    /** Ignored for an unknown id. */
    void addParameterListener (const juce::String& parameterId, AudioProcessorParameter::Listener* listener);
    void removeParameterListener (const juce::String& parameterId, AudioProcessorParameter::Listener* listener);

    /** Listeners that hear every change of `state`, after the state's own reaction. */
    void addTreeListener (juce::ValueTree::Listener* listener);
    void removeTreeListener (juce::ValueTree::Listener* listener);

    juce::AudioProcessor& getProcessor() const noexcept { return processor; }
    AudioProcessorChangeBroadcaster* getChangeBroadcaster() const noexcept { return broadcaster; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    juce::ValueTree& getState() noexcept { return state; }

    void updateParameterConnections();
    void timerCallback() override;

    static const juce::Identifier paramType;
    static const juce::Identifier idProperty;
    static const juce::Identifier valueProperty;

private:
    juce::AudioProcessor& processor;
    AudioProcessorChangeBroadcaster* broadcaster;
    juce::UndoManager* undoManager;

public:
    juce::ValueTree state;

private:
    template <typename Call>
    void forward (Call&& call);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    bool updatingConnections = false;
    juce::Array<juce::ValueTree::Listener*> treeListeners;
};

} // namespace Zo::Pim::AudioProcessorState

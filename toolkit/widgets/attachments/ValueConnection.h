#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace Zo::Pim
{

/** Keeps two juce::Values equal, each direction through an optional
    converter. JUCE tells value listeners asynchronously, so the connection
    remembers per side that the next notification is the echo of its own
    write and skips it. Message thread only. */
class ValueConnection : public juce::Value::Listener
{
public:
    enum SyncDirection
    {
        secondToFirst = 0,
        firstToSecond = 1
    };

    using Converter = std::function<juce::var (const juce::var&)>;

    ValueConnection();
    ValueConnection (juce::Value first, juce::Value second, bool syncNow, SyncDirection direction);
    ~ValueConnection() override;

    void connect (juce::Value first, juce::Value second, bool syncNow, SyncDirection direction);
    void connectFirst (juce::Value value, bool syncNow, bool takeNewValue);
    void connectSecond (juce::Value value, bool syncNow, bool takeNewValue);
    void setFirstToSecondConverter (Converter converter) { firstToSecondConverter = std::move (converter); }
    void setSecondToFirstConverter (Converter converter) { secondToFirstConverter = std::move (converter); }
    void setEnabled (bool shouldForward) noexcept { enabled = shouldForward; }

    juce::Value& getFirst() noexcept { return first; }
    juce::Value& getSecond() noexcept { return second; }

    void valueChanged (juce::Value& changed) override;

private:
    static void forward (const juce::var& value, const Converter& converter, juce::Value& target, bool& ignoreTarget);

    juce::Value first, second;
    Converter firstToSecondConverter, secondToFirstConverter;
    bool ignoreFirst = false, ignoreSecond = false;
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE (ValueConnection)
};

} // namespace Zo::Pim

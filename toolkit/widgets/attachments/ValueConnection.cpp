/*
 * Keeps two juce::Value objects equal, optionally through a converter each way. A change on either
 * side arrives in valueChanged and is written to the other by forward, which marks the target so
 * that the callback caused by its own write is swallowed.
 */
#include "toolkit/widgets/attachments/ValueConnection.h"

namespace Zo::Pim
{

ValueConnection::ValueConnection()
{
    first.addListener (this);
    second.addListener (this);
}

ValueConnection::ValueConnection (juce::Value a, juce::Value b, bool syncNow, SyncDirection direction)
    : ValueConnection()
{
    connect (a, b, syncNow, direction);
}

ValueConnection::~ValueConnection()
{
    first.removeListener (this);
    second.removeListener (this);
}

void ValueConnection::connect (juce::Value a, juce::Value b, bool syncNow, SyncDirection direction)
{
    first.referTo (a);
    // The one sync happens here, once both sides refer to their new sources.
    connectSecond (b, syncNow, direction == secondToFirst);
}

void ValueConnection::connectFirst (juce::Value value, bool syncNow, bool takeNewValue)
{
    first.referTo (value);
    if (! syncNow)
        return;
    if (takeNewValue)
        forward (first.getValue(), firstToSecondConverter, second, ignoreSecond);
    else
        forward (second.getValue(), secondToFirstConverter, first, ignoreFirst);
}

void ValueConnection::connectSecond (juce::Value value, bool syncNow, bool takeNewValue)
{
    second.referTo (value);
    if (! syncNow)
        return;
    if (takeNewValue)
        forward (second.getValue(), secondToFirstConverter, first, ignoreFirst);
    else
        forward (first.getValue(), firstToSecondConverter, second, ignoreSecond);
}

void ValueConnection::forward (const juce::var& value, const Converter& converter, juce::Value& target, bool& ignoreTarget)
{
    const auto converted = converter ? converter (value) : value;
    // An equal target is left alone, since writing it would bring no callback to clear the flag,
    // and the next real change would be swallowed.
    if (target.getValue() != converted)
    {
        ignoreTarget = true;
        target = converted;
    }
}

void ValueConnection::valueChanged (juce::Value& changed)
{
    // JUCE may pass a copy of the Value, so sides are told apart by source, not by address.
    if (changed.refersToSameSourceAs (first))
    {
        const auto value = first.getValue();
        if (ignoreFirst)
            ignoreFirst = false;
        else if (enabled)
            forward (value, firstToSecondConverter, second, ignoreSecond);
    }
    else if (changed.refersToSameSourceAs (second))
    {
        const auto value = second.getValue();
        if (ignoreSecond)
            ignoreSecond = false;
        else if (enabled)
            forward (value, secondToFirstConverter, first, ignoreFirst);
    }
}

} // namespace Zo::Pim

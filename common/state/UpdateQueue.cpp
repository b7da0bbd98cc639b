#include "common/state/UpdateQueue.h"

#include <algorithm>

namespace Zo::Products::Qel3::Common::State
{
void UpdateQueue::add (Element* element)
{
    if (element != nullptr && element->markPending())
        entries.push_back ({ element, nextSerial++ });
}

void UpdateQueue::remove (Element* element)
{
    const auto end = std::remove_if (entries.begin(), entries.end(), [element] (const Entry& e) { return e.element == element; });
    if (end == entries.end())
        return;

    entries.erase (end, entries.end());
    element->cancel();
}

void UpdateQueue::processAll()
{
    while (! entries.empty())
    {
        const auto current = entries.front();
        current.element->perform();

        // perform may already have removed its own entry (or others); only
        // an entry still standing first is this one.
        if (! entries.empty() && entries.front().serial == current.serial)
            entries.pop_front();
    }
}
} // namespace Zo::Products::Qel3::Common::State

#pragma once

#include <cstdint>
#include <deque>

namespace Zo::Products::Qel3::Common::State
{
/** Collects due work, each element at most once, until its owner drains it
    (from a message-thread timer). Does not own its elements. Message thread
    only; no lock.
*/
class UpdateQueue
{
public:
    /** Something that can wait in the queue. */
    class Element
    {
    public:
        virtual ~Element() = default;
        /** Runs the pending work. */
        virtual void perform() = 0;
        /** Marks the element pending; false when it already was. */
        virtual bool markPending() = 0;
        /** Clears the pending mark. */
        virtual void cancel() = 0;
    };

    UpdateQueue() = default;
    UpdateQueue (const UpdateQueue&) = delete;
    UpdateQueue& operator= (const UpdateQueue&) = delete;

    /** Appends the element unless it is already pending. */
    void add (Element* element);

    /** Cancels and removes every entry of the element. */
    void remove (Element* element);

    /** Performs the entries in queue order until the queue is empty, including
        those appended while draining. */
    void processAll();

    bool isEmpty() const noexcept { return entries.empty(); }
    int size() const noexcept { return static_cast<int> (entries.size()); }

private:
    struct Entry
    {
        Element* element;
        uint64_t serial; // tells a re-added element's new entry from its old one
    };

    std::deque<Entry> entries;
    uint64_t nextSerial = 0;
};
} // namespace Zo::Products::Qel3::Common::State

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace Zo::PimLayout
{

/** Turns images into OpenGL images somewhere that has a GL context (its
    owner drains the requests there) and hands them back to its listeners.
    Requests are numbered so that a listener can drop replies to requests it
    has since replaced.

    Threads: `offer` is called by one producer thread (the message thread),
    `takeRequest` by one consumer; neither locks or allocates. Listeners are
    added, removed and called on the message thread. */
class OpenGLImageConverter
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void imageConverted (const juce::Image& image, juce::int64 requestId) = 0;
    };

    static constexpr int capacity = 64;

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }
    bool hasListener (Listener* l) const { return listeners.contains (l); }

    /** A fresh request number, never 0. Any thread. */
    juce::int64 nextRequestId() noexcept { return ++counter; }

    /** False when the queue is full. */
    bool offer (juce::int64 requestId, const juce::Image& image);

    /** The oldest request, if any. */
    bool takeRequest (juce::int64& requestId, juce::Image& image);

    /** Hands a converted image to every listener (message thread). */
    void deliver (const juce::Image& converted, juce::int64 requestId);

private:
    struct Request
    {
        juce::int64 id = 0;
        juce::Image image;
    };

    std::atomic<juce::int64> counter { 0 };
    juce::AbstractFifo fifo { capacity };
    Request requests[capacity];
    juce::Array<Listener*> listeners;
};

} // namespace Zo::PimLayout

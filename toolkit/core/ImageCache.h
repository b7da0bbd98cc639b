#pragma once

#include "toolkit/core/Resources.h"

#include <juce_graphics/juce_graphics.h>

namespace Zo::Pim
{

/** Images by resource name, decoded once and kept in JUCE's process-wide
    image cache under a process-wide id per name: two caches asking for the
    same name share the image decoded first.

    Every request runs under the cache's lock, so the image loader's thread
    and the message thread may ask at the same time. */
class ImageCache : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ImageCache>;

    explicit ImageCache (Resources::Ptr resources);

    /** Null when there are no resources, the name is nowhere, or its data
        does not decode; nothing is cached then, so a later request tries
        again. */
    juce::Image getImage (const juce::String& name);

    /** The process-wide id of the name: 0, 1, 2 ... in order of first
        request, by any cache; never reused. Any thread. */
    static juce::int64 getImageId (const juce::String& name);

    juce::CriticalSection& getLock() noexcept { return lock; }
    const Resources::Ptr& getResources() const noexcept { return resources; }

private:
    Resources::Ptr resources;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ImageCache)
};

} // namespace Zo::Pim

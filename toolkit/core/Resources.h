#pragma once

#include "toolkit/core/Pak.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Zo::Pim
{

/** An ordered list of places that resource names (Panels/TopBar.xml,
    Fonts/Roboto/Roboto-Bold.ttf, ...) are looked up in: resource packs and
    plain folders. The first place that has a name wins, so a folder listed
    before a pack overrides single files of it.

    No lock of its own: used from the message thread, or from the image
    loader's thread through an ImageCache, whose lock serialises that. */
class Resources : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Resources>;

    struct Location
    {
        juce::File file;
        Pak::Ptr pak; // null for a folder
    };

    Resources() = default;
    ~Resources() override;

    /** Ignored for a file that does not exist or is listed already. A ".pak"
        file (any case) is listed as a pack even when it cannot be read, so
        that it answers every name with null; anything else as a folder. */
    void addLocation (const juce::File& file);
    void removeLocation (const juce::File& file);
    void clearLocations();

    int getNumLocations() const noexcept { return locations.size(); }
    /** Null outside 0 .. count - 1. */
    const Location* getLocation (int index) const noexcept;

    /** A stream from the first place holding the name, or null. In a folder
        only names that stay inside it are looked up. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) const;

private:
    juce::OwnedArray<Location> locations;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Resources)
    JUCE_DECLARE_NON_COPYABLE (Resources)
};

} // namespace Zo::Pim

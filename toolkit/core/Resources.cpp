/*
 * Finds a named resource by asking packs and folders in the order they were added. A pack answers
 * from its own index, while a folder lookup first checks the name and the file it leads to. A
 * place that cannot deliver is passed over, so the search ends in null only after the last one.
 */
#include "toolkit/core/Resources.h"

#include "toolkit/core/RegularFile.h"

namespace Zo::Pim
{

Resources::~Resources() = default;

void Resources::addLocation (const juce::File& file)
{
    if (! file.exists())
        return;
    for (const auto* location : locations)
        if (location->file == file)
            return;

    auto* location = locations.add (new Location { file, nullptr });
    // Making the Pak does not open the file; that waits for the first lookup.
    if (file.hasFileExtension ("pak"))
        location->pak = new Pak (file);
}

void Resources::removeLocation (const juce::File& file)
{
    for (int i = 0; i < locations.size(); ++i)
        if (locations.getUnchecked (i)->file == file)
        {
            locations.remove (i);
            // addLocation keeps each file listed once, so the search can stop here.
            return;
        }
}

void Resources::clearLocations()
{
    locations.clear();
}

const Resources::Location* Resources::getLocation (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, locations.size()) ? locations.getUnchecked (index) : nullptr;
}

std::unique_ptr<juce::InputStream> Resources::createInputStream (const juce::String& name) const
{
    for (const auto* location : locations)
    {
        if (location->pak != nullptr)
        {
            if (auto stream = location->pak->createInputStream (name))
                return stream;
            continue;
        }

        // Names come from panels and other pack content: one that climbs out
        // of the folder (or is absolute) must not open files elsewhere.
        if (name.isEmpty() || juce::File::isAbsolutePath (name) || ! Pak::isSafeEntryName (name.toStdString()))
            continue;
        const auto child = location->file.getChildFile (name);
        // A FIFO must be ruled out before the stream is made, because opening one would block.
        if (! child.isAChildOf (location->file) || ! isRegularFile (child))
            continue;
        auto stream = std::make_unique<juce::FileInputStream> (child);
        // A file that exists but cannot be opened does not end the search: a later place may still
        // hold the name.
        if (stream->openedOk())
            return stream;
    }
    return nullptr;
}

} // namespace Zo::Pim

/*
 * Finds decoded images by resource name: a table shared by the process turns the name into a
 * number, and that number is the key in JUCE's own image cache, which is asked before the resource
 * is read and decoded.
 */
#include "toolkit/core/ImageCache.h"
#include "toolkit/core/SafeImage.h"

#include <mutex>

namespace Zo::Pim
{

namespace
{

    struct ImageNameTable
    {
        std::mutex mutex;
        juce::HashMap<juce::String, juce::int64> ids { 101 };
        juce::int64 next = 0;
    };

    ImageNameTable& imageNames()
    {
        static ImageNameTable table;
        return table;
    }

} // namespace

ImageCache::ImageCache (Resources::Ptr resourcesToUse)
    : resources (std::move (resourcesToUse))
{
}

juce::int64 ImageCache::getImageId (const juce::String& name)
{
    // Each cache's lock covers only its own requests; the table is shared by
    // all of them, possibly from several threads.
    auto& table = imageNames();
    const std::lock_guard<std::mutex> guard (table.mutex);
    if (table.ids.contains (name))
        return table.ids[name];
    const auto id = table.next++;
    table.ids.set (name, id);
    return id;
}

juce::Image ImageCache::getImage (const juce::String& name)
{
    if (resources == nullptr)
        return {};

    // Held until the image is decoded and stored, so a second thread asking this cache waits
    // rather than decoding too. The table's mutex is taken inside this lock and released before
    // getImageId returns.
    const juce::ScopedLock guard (lock);
    const auto id = getImageId (name);
    if (auto cached = juce::ImageCache::getFromHashCode (id); cached.isValid())
        return cached;

    juce::Image image;
    if (auto stream = resources->createInputStream (name))
        image = loadImageSafely (*stream);
    if (! image.isValid())
        return {};

    juce::ImageCache::addImageToCache (image, id);
    return image;
}

} // namespace Zo::Pim

/*
 * Answers with a normal image at once and replaces it later with one scaled for the display. When
 * getImage has no scaled image, it queues the high-resolution name and returns the normal one. The
 * thread passes over the queue, waiting up to 100 ms between passes, resamples what is new and
 * triggers an async update, which tells the listeners. A change of size raises a flag that makes
 * the next pass empty everything. One lock guards the queue, the results and the failures.
 */
#include "toolkit/core/ImageLoader.h"

#include "toolkit/core/ImageResampling.h"
#include "toolkit/core/RegularFile.h"
#include "toolkit/core/SafeImage.h"

namespace Zo::Pim
{

ImageLoader::ImageLoader (ScaleManager& manager)
    : juce::Thread ("ImageLoader"), scaleManager (manager)
{
    // The display's scale and the thread wait for the first image: asking
    // the desktop for its displays starts JUCE's desktop, which runs a
    // program to learn the theme, and a plug-in instance that is only
    // loaded (no editor) should not pay for that.
    scaleManager.addListener (this);
}

void ImageLoader::startOnFirstUse()
{
    if (started)
        return;
    started = true;
    // Set before the thread starts, since rescaleForDisplay reads this stored value there.
    displayScale = scaleManager.getDisplayScale();
    if (! stopped)
        startThread();
}

ImageLoader::~ImageLoader()
{
    // The thread can trigger updates while it runs, so the pending one is cancelled last.
    scaleManager.removeListener (this);
    stopThread (10000);
    cancelPendingUpdate();
}

bool ImageLoader::stop()
{
    stopped = true;
    return stopThread (10000);
}

void ImageLoader::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ImageLoader::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

juce::String ImageLoader::getBaseName (const juce::String& name) const
{
    const auto ext = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String (".png");
    // The suffix goes before the extension: "knob.png" becomes "knob", normalSuffix, ".png"; a
    // plain "knob" is given ".png" too.
    return name.replace (ext, {}) + normalSuffix + ext;
}

juce::String ImageLoader::getHighResName (const juce::String& name) const
{
    const auto ext = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String (".png");
    return name.replace (ext, {}) + highResSuffix + ext;
}

juce::int64 ImageLoader::getKey (const juce::String& name) const
{
    return imageCache != nullptr ? ImageCache::getImageId (name) : name.hashCode64();
}

juce::Image ImageLoader::load (const juce::String& name)
{
    if (imageCache != nullptr)
        return imageCache->getImage (name);
    // Without a cache names are file paths; only absolute ones name a file.
    if (! juce::File::isAbsolutePath (name) || ! isRegularFile (juce::File (name)))
        return {};
    return loadImageFileSafely (juce::File (name));
}

juce::Image ImageLoader::loadImageNow (const juce::String& name)
{
    return imageCache != nullptr ? imageCache->getImage (name) : juce::Image();
}

juce::Image ImageLoader::getImage (const juce::String& name)
{
    startOnFirstUse();
    const auto baseName = getBaseName (name);
    const auto highResName = getHighResName (name);
    const auto key = getKey (highResName);

    const juce::ScopedLock guard (lock);
    if (scaledImages.contains (key))
        if (auto image = scaledImages[key]; image.isValid())
            return image;

    // At a scale of 1 throughout, the normal image is final and nothing is queued.
    if (scaleManager.getScaleX() != 1.0f || scaleManager.getScaleY() != 1.0f || scaleManager.getDisplayScale() != 1.0f)
        requests.addIfNotAlreadyThere (highResName);

    return load (baseName);
}

juce::Image ImageLoader::rescaleForDisplay (const juce::Image& image) const
{
    if (! image.isValid())
        return image;
    // If highResScale were 4, a scale of 1.5 on a display of 2 would give 0.75, so 400 pixels
    // become 300. A side below one pixel gives a null image, which processRequests counts as
    // failed.
    const double factor = (double) scaleManager.getScaleX() / (double) highResScale * (double) displayScale.load();
    const int width = (int) (factor * image.getWidth());
    const int height = (int) (factor * image.getHeight());
    if (width < 1 || height < 1)
        return {};
    return resampleImage (image, width, height);
}

void ImageLoader::clearCache()
{
    {
        const juce::ScopedLock guard (lock);
        requests.clearQuick();
        requests.minimiseStorageOverheads();
        scaledImages.clear();
        failed.clear();
        resetPending = false;
    }
    triggerAsyncUpdate();
}

void ImageLoader::processRequests()
{
    juce::StringArray names;
    {
        const juce::ScopedLock guard (lock);
        // Works on a copy, so getImage can add names while images are loading.
        names = requests;
    }

    bool stored = false;
    for (const auto& name : names)
    {
        if (resetPending)
        {
            clearCache();
            return;
        }
        // The exit flag matters only on the loader's own thread; a direct call from another thread
        // runs to the end.
        if (juce::Thread::getCurrentThread() == this && threadShouldExit())
            return;

        const auto key = getKey (name);
        {
            const juce::ScopedLock guard (lock);
            // Names stay queued after their pass, so finished and failed ones are skipped here; a
            // failed one is tried again only after clearCache.
            if (scaledImages.contains (key) || failed.count (name) != 0)
                continue;
        }

        const auto scaled = rescaleForDisplay (load (name));
        const juce::ScopedLock guard (lock);
        if (scaled.isValid())
        {
            scaledImages.set (key, scaled);
            stored = true;
        }
        else
        {
            failed.insert (name);
        }
    }

    // The size may have changed during the last image, after the check in the loop.
    if (resetPending)
        clearCache();
    if (stored)
        triggerAsyncUpdate();
}

int ImageLoader::getNumRequests() const
{
    const juce::ScopedLock guard (lock);
    return requests.size();
}

int ImageLoader::getNumScaledImages() const
{
    const juce::ScopedLock guard (lock);
    return scaledImages.size();
}

void ImageLoader::run()
{
    while (! threadShouldExit())
    {
        processRequests();
        wait (100);
    }
}

void ImageLoader::handleAsyncUpdate()
{
    // Runs backwards and checks the index again, because a listener may remove itself or others
    // during the call.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->imagesChanged();
}

void ImageLoader::resizeEnded()
{
    // Stored before the flag is raised, so images made after the reset use the new scale.
    displayScale = scaleManager.getDisplayScale();
    resetPending = true;
    // A stopped loader has no thread to act on the flag.
    if (! isThreadRunning())
        clearCache();
}

} // namespace Zo::Pim

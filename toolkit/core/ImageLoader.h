#pragma once

#include "toolkit/core/ImageCache.h"
#include "toolkit/core/ScaleManager.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <set>

namespace Zo::Pim
{

/** Answers image requests at once with the base image and, while the
    interface is scaled, loads the high-resolution variant on its own thread
    "ImageLoader", resamples it to the pixel size the scale needs and tells
    its listeners, who then ask again and get the sharp image.

    getImage, configuration, listeners and destruction: message thread. The
    thread takes the lock only to copy the requests, to store one finished
    image and to clear. */
class ImageLoader : private juce::Thread,
                    private juce::AsyncUpdater,
                    public ScaleManager::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void imagesChanged() = 0;
    };

    explicit ImageLoader (ScaleManager& scaleManager);
    ~ImageLoader() override;

    void setNormalSuffix (const juce::String& suffix) { normalSuffix = suffix; }
    void setHighResSuffix (const juce::String& suffix) { highResSuffix = suffix; }
    void setHighResScale (float scale) { highResScale = scale; }
    void setImageCache (ImageCache* cache) { imageCache = cache; }

    /** The best image available now; may queue high-resolution work. */
    juce::Image getImage (const juce::String& name);

    /** The image cache's image of exactly that name, on the calling thread;
        null without an image cache. */
    juce::Image loadImageNow (const juce::String& name);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Stops the thread, waiting up to 10 s; it is not started again. The
        thread starts with the first getImage. */
    bool stop();

    ScaleManager& getScaleManager() noexcept { return scaleManager; }

    /** The key of a high-resolution name: its process-wide image id with an
        image cache, else the 64-bit hash of the path. */
    juce::int64 getKey (const juce::String& name) const;

    /** An image resampled to the size the current scale needs; a null image
        is returned unchanged. */
    juce::Image rescaleForDisplay (const juce::Image& image) const;

    /** The base and high-resolution names of a requested name. */
    juce::String getBaseName (const juce::String& name) const;
    juce::String getHighResName (const juce::String& name) const;

    /** Drops every request and resampled image and tells the listeners. */
    void clearCache();

    /** One pass of the thread over the queued names; public so that a
        stopped loader can be driven step by step. */
    void processRequests();

    /** Tells the listeners now of a pending update (message thread). */
    using juce::AsyncUpdater::handleUpdateNowIfNeeded;

    int getNumRequests() const;
    int getNumScaledImages() const;

    // ScaleManager::Listener
    void resizeEnded() override;

private:
    void run() override;
    void handleAsyncUpdate() override;
    juce::Image load (const juce::String& name);
    void startOnFirstUse();

    ScaleManager& scaleManager;
    juce::Array<Listener*> listeners;
    ImageCache* imageCache = nullptr;
    juce::String normalSuffix;
    juce::String highResSuffix { "@2x" };
    float highResScale = 2.0f;
    std::atomic<float> displayScale { 1.0f };
    juce::HashMap<juce::int64, juce::Image> scaledImages;
    juce::StringArray requests;
    // Names that could not be loaded or resampled since the last reset: they
    // are not tried again until then (a missing variant would otherwise be
    // reloaded ten times a second for as long as the window stays put).
    std::set<juce::String> failed;
    std::atomic<bool> resetPending { false };
    bool started = false, stopped = false; // message thread
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ImageLoader)
};

} // namespace Zo::Pim

/*
 * Tests how ImageLoader hands out a base image at once and replaces it later by a sharp one,
 * resampled from the high-resolution variant to the current scale. The path is the same
 * throughout: getImage queues a request, processRequests makes the sharp image, and a deferred
 * update tells the listeners, after which getImage returns the new image. The fixture stops the
 * loader's thread and drives these steps by hand, while one test lets the thread and the message
 * loop do it. Ending a resize throws away the sharp images and the requests, so the cycle starts
 * again.
 */
#include "toolkit/core/ImageLoader.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/core/PakTestSupport.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

using Zo::Testing::ScratchFolder;

namespace
{

// Initialised before any test runs, which is the point of the variable; its value is not read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Replaces the display's scale by a number the test sets, so results do not depend on the
// machine's screen.
struct FixedDisplayScaleManager : ScaleManager
{
    float displayScale = 1.0f;
    float getDisplayScale() const override { return displayScale; }
};

void writePng (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    file.getParentDirectory().createDirectory();
    // JUCE's file stream continues at the end of an existing file, so an image needs a name not
    // used before in its folder.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

struct CountingListener : ImageLoader::Listener
{
    void imagesChanged() override { ++calls; }
    int calls = 0;
};

// A loader configured as the products do, over a folder of images; its
// thread is stopped so that the passes run when the test says.
struct LoaderFixture : ::testing::Test
{
    LoaderFixture()
    {
        // Unique names: image ids and JUCE's image cache are process-wide.
        prefix = "Loader" + juce::String (++counter) + "/";
        // The knob has a variant three times its size, matching the high-resolution scale set
        // below; the plain image has none, for the test of a missing variant.
        writePng (scratch.folder.getChildFile (prefix + "knob.png"), 100, 50);
        writePng (scratch.folder.getChildFile (prefix + "knob@3x.png"), 300, 150);
        writePng (scratch.folder.getChildFile (prefix + "plain.png"), 10, 10);
        resources->addLocation (scratch.folder);
        scaleManager.setBaseSize (800, 500, 1.0f);
        loader.setNormalSuffix ({});
        loader.setHighResSuffix ("@3x");
        loader.setHighResScale (3.0f);
        loader.setImageCache (cache.get());
        loader.stop();
        loader.addListener (&listener);
    }

    static inline int counter = 0;
    juce::String prefix;
    ScratchFolder scratch;
    // The order of these members matters: the cache is built from the resources and the loader
    // from the scale manager, so both have to be declared first.
    Resources::Ptr resources = new Resources();
    ImageCache::Ptr cache = new ImageCache (resources);
    FixedDisplayScaleManager scaleManager;
    ImageLoader loader { scaleManager };
    CountingListener listener;
};

} // namespace

TEST_F (LoaderFixture, NamesGetTheSuffixBeforeTheExtension)
{
    EXPECT_EQ (loader.getBaseName ("Images/knob.png"), "Images/knob.png");
    EXPECT_EQ (loader.getHighResName ("Images/knob.png"), "Images/knob@3x.png");
    EXPECT_EQ (loader.getBaseName ("Images/knob"), "Images/knob.png");
    EXPECT_EQ (loader.getHighResName ("Images/knob"), "Images/knob@3x.png");
    EXPECT_EQ (loader.getHighResName ("Images/a.b/knob"), "Images/a@3x.b/knob"); // the extension is the text after the last dot
    loader.setNormalSuffix ("@1x");
    EXPECT_EQ (loader.getBaseName ("knob.jpg"), "knob@1x.jpg");
    EXPECT_EQ (loader.getKey (prefix + "knob@3x.png"), ImageCache::getImageId (prefix + "knob@3x.png"));
}

TEST_F (LoaderFixture, AtScaleOneNothingIsQueued)
{
    const auto image = loader.getImage (prefix + "knob.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 100);
    // At scale 1 the base image already has the right size, so no request is made.
    EXPECT_EQ (loader.getNumRequests(), 0);
}

TEST_F (LoaderFixture, HighResImagesAreResampledToTheScaleAndDisplay)
{
    struct Case
    {
        float displayScale;
        int width, height;
    };
    // The expected width is base width times scale times display scale: 100 x 1.5 x 1 = 150 and
    // 100 x 1.5 x 2 = 300. The second case uses the variant's full 300 x 150 pixels.
    for (const auto& c : { Case { 1.0f, 150, 75 }, Case { 2.0f, 300, 150 } })
    {
        scaleManager.displayScale = c.displayScale;
        scaleManager.setScale (1.5f, 1.5f);
        // Drops the sharp image of the previous case. The notice this causes is delivered and the
        // counter reset before the real check, so that the one call expected below comes from the
        // pass alone.
        loader.resizeEnded();
        loader.handleUpdateNowIfNeeded();
        listener.calls = 0;

        // Asked twice before a pass: queued once; base image meanwhile.
        EXPECT_EQ (loader.getImage (prefix + "knob.png").getWidth(), 100);
        // Without an extension the name means the same .png, so it must not make a second request.
        EXPECT_EQ (loader.getImage (prefix + "knob").getWidth(), 100);
        EXPECT_EQ (loader.getNumRequests(), 1);

        loader.processRequests();
        loader.handleUpdateNowIfNeeded();
        EXPECT_EQ (listener.calls, 1);
        const auto sharp = loader.getImage (prefix + "knob.png");
        EXPECT_EQ (sharp.getWidth(), c.width);
        EXPECT_EQ (sharp.getHeight(), c.height);
    }
}

TEST_F (LoaderFixture, MissingVariantKeepsTheBaseImageAndIsNotRetriedUntilTheNextResize)
{
    scaleManager.setScale (2.0f, 2.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (loader.getImage (prefix + "plain.png").getWidth(), 10);
        loader.processRequests();
    }
    // The failed request stays on the list, and that keeps later calls from queueing it again.
    EXPECT_EQ (loader.getNumRequests(), 1);
    EXPECT_EQ (loader.getNumScaledImages(), 0);

    // It appears later (an override folder): found after the next resize.
    writePng (scratch.folder.getChildFile (prefix + "plain@3x.png"), 30, 30);
    loader.processRequests();
    EXPECT_EQ (loader.getNumScaledImages(), 0);
    // Clears the list, so the next getImage queues the name afresh. The pass then finds the new
    // file and scales it: 30 / 3 x 2 = 20 pixels.
    loader.resizeEnded();
    EXPECT_EQ (loader.getImage (prefix + "plain.png").getWidth(), 10);
    loader.processRequests();
    EXPECT_EQ (loader.getImage (prefix + "plain.png").getWidth(), 20);
}

TEST_F (LoaderFixture, EndingAResizeDropsImagesAndTellsEveryListenerOnce)
{
    CountingListener second;
    loader.addListener (&second);
    // Adding the same listener twice, or a null one, must have no effect: one call is expected
    // below.
    loader.addListener (&second);
    loader.addListener (nullptr);

    loader.resizeEnded(); // nothing loaded yet: still told
    loader.handleUpdateNowIfNeeded();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (second.calls, 1);

    scaleManager.setScale (1.5f, 1.5f);
    loader.getImage (prefix + "knob.png");
    loader.processRequests();
    ASSERT_EQ (loader.getNumScaledImages(), 1);
    loader.resizeEnded();
    EXPECT_EQ (loader.getNumScaledImages(), 0);
    EXPECT_EQ (loader.getNumRequests(), 0);
    // The local listener is destroyed before the fixture's loader, so it has to be taken off the
    // list here.
    loader.removeListener (&second);
}

TEST (ImageLoader, RunningThreadDeliversSharpImagesAndStops)
{
    ScratchFolder scratch;
    writePng (scratch.folder.getChildFile ("Threaded/dial@3x.png"), 90, 60);
    writePng (scratch.folder.getChildFile ("Threaded/dial.png"), 30, 20);
    Resources::Ptr resources = new Resources();
    resources->addLocation (scratch.folder);
    ImageCache::Ptr cache = new ImageCache (resources);
    FixedDisplayScaleManager scaleManager;
    scaleManager.setBaseSize (800, 500, 2.0f);
    ImageLoader loader (scaleManager);
    loader.setHighResSuffix ("@3x");
    loader.setHighResScale (3.0f);
    loader.setImageCache (cache.get());

    struct Ready : ImageLoader::Listener
    {
        void imagesChanged() override { ready = true; }
        bool ready = false;
    } ready;
    loader.addListener (&ready);
    EXPECT_EQ (loader.getImage ("Threaded/dial.png").getWidth(), 30);
    // The notice arrives through the message loop, so the loop has to run here. The wait ends with
    // the notice, or after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && ! ready.ready; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (ready.ready);
    // 90 / 3 x 2 = 60: the variant is brought to base size times the scale of 2.
    EXPECT_EQ (loader.getImage ("Threaded/dial.png").getWidth(), 60);
    EXPECT_TRUE (loader.stop());
}

TEST (ImageLoader, WithoutACacheNamesAreAbsoluteFilePaths)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("file.png");
    writePng (file, 7, 5);
    FixedDisplayScaleManager scaleManager;
    ImageLoader loader (scaleManager);
    loader.stop();
    EXPECT_EQ (loader.getImage (file.getFullPathName()).getWidth(), 7);
    // Without a cache there is no folder to resolve a relative name against.
    EXPECT_FALSE (loader.getImage ("file.png").isValid());
    EXPECT_FALSE (loader.loadImageNow (file.getFullPathName()).isValid());
    // There is no cache id to use either, so the key falls back to the hash of the name.
    EXPECT_EQ (loader.getKey ("x@3x.png"), juce::String ("x@3x.png").hashCode64());
    EXPECT_FALSE (loader.rescaleForDisplay ({}).isValid());
}

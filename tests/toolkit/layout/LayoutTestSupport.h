/*
 * Shared groundwork for the layout tests: it parses panel XML, builds it under a parent component,
 * supplies picture and text files from a scratch folder, and paints components into images for
 * pixel checks. A test usually fills a TestResources first, hands it to a BuiltPanel, which
 * configures its builder before building, and then reaches components through get() or changes
 * nodes through the builder. Custom factories sit in one process-wide slot, which the LayoutTest
 * fixture empties around each test, while TestFactory and PainterModifier count their own
 * lifetimes for tests that check ownership.
 */
#pragma once

#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/layout/WrapperFactory.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace Zo::Testing::Layout
{
using namespace Zo::PimLayout;

/** Every test starts and ends with an empty custom-factory slot. */
struct LayoutTest : ::testing::Test
{
    // Emptying the slot on both sides covers tests that leave early through a failed ASSERT.
    // TearDown() runs after the test body's local objects are gone, so a panel declared there is
    // destroyed before the factory whose modifiers it may hold.
    void SetUp() override { Interface::installCustomFactory (nullptr); }
    void TearDown() override { Interface::installCustomFactory (nullptr); }
};

inline juce::ValueTree parsePanel (const juce::String& xml)
{
    // Text that does not parse records a failure without stopping, since ASSERT needs a function
    // returning void, and yields an invalid tree.
    const auto parsed = juce::parseXML (xml);
    EXPECT_NE (parsed, nullptr) << xml;
    return parsed != nullptr ? juce::ValueTree::fromXml (*parsed) : juce::ValueTree();
}

/** A folder of resources (images, drawings) with its caches and, on request,
    an image loader, as a product context would give a builder. Decoded
    images are shared process-wide by name, so every test names its
    pictures apart from the others'. */
struct TestResources
{
    TestResources()
    {
        resources->addLocation (folder.folder);
    }

    void addImage (const juce::String& path, juce::Colour colour, int width = 8, int height = 8)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        addImage (path, image);
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. Subfolders named
    // in the path are created on the way.
    void addImage (const juce::String& path, const juce::Image& image)
    {
        const auto file = folder.folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // A JUCE FileOutputStream appends to an existing file, so the old one has to go before a
        // picture can be written again under the same path.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    void addText (const juce::String& path, const juce::String& text)
    {
        const auto file = folder.folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Has to be called before the panel is constructed: configure() passes on the loader as it is
    // at that moment, and that is null until this has run.
    void useImageLoader()
    {
        loader = std::make_unique<Zo::Pim::ImageLoader> (scaleManager);
        loader->setImageCache (imageCache.get());
    }

    void configure (Interface::Builder& builder)
    {
        builder.setResources (resources);
        builder.setImageCache (imageCache.get());
        builder.setFontCache (fontCache.get());
        builder.setImageLoader (loader.get());
    }

    ScratchFolder folder;
    Zo::Pim::Resources::Ptr resources { new Zo::Pim::Resources() };
    // Both caches are built from resources, so they must stay below it in the declaration order.
    Zo::Pim::ImageCache::Ptr imageCache { new Zo::Pim::ImageCache (resources) };
    Zo::Pim::FontCache::Ptr fontCache { new Zo::Pim::FontCache (resources) };
    Zo::Pim::ScaleManager scaleManager;
    // The last member and therefore the first destroyed, ahead of the scale manager and the image
    // cache it was set up with.
    std::unique_ptr<Zo::Pim::ImageLoader> loader;
};

/** A panel built into a parent of its own. */
struct BuiltPanel
{
    // With buildNow false the builder is configured but not yet built, which leaves room to set
    // more on it; the test then calls build() itself.
    explicit BuiltPanel (const juce::String& xml, TestResources* res = nullptr, bool buildNow = true)
        : tree (parsePanel (xml)), builder (&parent, tree)
    {
        if (res != nullptr)
            res->configure (builder);
        if (buildNow)
            builder.build();
    }

    template <typename T>
    T* get (const juce::String& id) const
    {
        // A component of another type comes back as null, so the cast also serves as a check of
        // the type that the wrapper created.
        return dynamic_cast<T*> (builder.getComponent (id));
    }

    juce::Component parent;
    juce::ValueTree tree;
    // Must stay below parent and tree: it is constructed from both, and is destroyed while they
    // still exist.
    Interface::Builder builder;
};

/** A modifier that installs a recognisable paint function on the lambda
    widgets and counts the live instances. */
struct PainterModifier : Modifiers::Base
{
    PainterModifier (juce::ValueTree n, ResourceManager* rm, juce::Colour c, int& live)
        : Modifiers::Base (std::move (n), rm), colour (c), liveCount (live)
    {
        ++liveCount;
        setDefault ("Painted", true);
    }
    ~PainterModifier() override { --liveCount; }

    void apply (juce::Component* component) override
    {
        // The colour is captured by value, so the paint function does not depend on the modifier
        // staying alive. The generic first parameter lets one lambda serve both widget classes.
        auto paint = [c = colour] (auto*, juce::Graphics& g) { g.fillAll (c); };
        if (auto* b = dynamic_cast<Zo::Pim::LambdaButton*> (component))
            b->setPaintFunction (paint);
        else if (auto* lc = dynamic_cast<Zo::Pim::LambdaComponent*> (component))
            lc->setPaintFunction (paint);
    }

    juce::Colour colour;
    // Refers to the factory's counter, so the factory must outlive the modifiers it made.
    int& liveCount;
};

/** A custom factory whose answers the test sets. */
struct TestFactory : Interface::CustomFactory
{
    // The optional counter goes up once when the factory is destroyed; it must still exist at that
    // moment.
    explicit TestFactory (int* deletions = nullptr) : deleted (deletions) {}
    ~TestFactory() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }

    juce::Array<juce::Identifier> getWidgetCategories() override { return categories; }
    juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier& category) override
    {
        // The count() check comes first because operator[] on a map would insert an empty entry
        // for an unknown category.
        return types.count (category.toString()) ? types[category.toString()] : juce::Array<juce::Identifier>();
    }
    juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element) override
    {
        const auto t = element.getType().toString();
        return paintNames.count (t) ? paintNames[t] : juce::Array<juce::Identifier>();
    }
    std::unique_ptr<Wrappers::Base> createWrapper (juce::ValueTree element, ResourceManager* rm) override
    {
        // Without a wrapperMaker the factory declines each element by returning null.
        return wrapperMaker ? wrapperMaker (element, rm) : nullptr;
    }
    std::unique_ptr<Modifiers::Base> createModifier (juce::ValueTree element, ResourceManager* rm) override
    {
        if (element.hasType ("RedPainter"))
            return std::make_unique<PainterModifier> (element, rm, juce::Colours::red, liveModifiers);
        if (element.hasType ("BluePainter"))
            return std::make_unique<PainterModifier> (element, rm, juce::Colours::blue, liveModifiers);
        return nullptr;
    }
    PropertyComponents::Base* createPropertyComponent (juce::ValueTree, const juce::Identifier&) override { return nullptr; }
    PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree, const juce::Identifier&) override { return nullptr; }

    int* deleted;
    int liveModifiers = 0;
    juce::Array<juce::Identifier> categories;
    std::map<juce::String, juce::Array<juce::Identifier>> types;
    std::map<juce::String, juce::Array<juce::Identifier>> paintNames;
    std::function<std::unique_ptr<Wrappers::Base> (juce::ValueTree, ResourceManager*)> wrapperMaker;
};

/** Installs a TestFactory and gives access to it. */
inline TestFactory& installTestFactory (int* deletions = nullptr)
{
    auto factory = std::make_unique<TestFactory> (deletions);
    // The reference is taken before ownership moves into the slot. It stays valid only until
    // another factory, or null, is installed, which TearDown() does.
    auto& ref = *factory;
    Interface::installCustomFactory (std::move (factory));
    return ref;
}

/** The component painted alone into an image of its size. */
inline juce::Image render (juce::Component& c)
{
    // A component without a size still gets a 1 by 1 image. The image starts out transparent, so
    // unpainted pixels have alpha 0, on which the corner checks rely.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

} // namespace Zo::Testing::Layout

/*
 * Checks how named resources are found in folders and packs, and how images and fonts are built
 * from them. Each test writes its files into a scratch folder, packs them if needed, adds the
 * locations to a Resources object and then asks by name, directly or through a cache. Locations
 * are searched in the order they were added, so that order decides the results. Image ids and
 * decoded images are shared between caches, which is why the image tests depend on which cache
 * loads first.
 */
#include "toolkit/core/FontCache.h"
#include "toolkit/core/ImageCache.h"
#include "toolkit/core/Resources.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/core/PakTestSupport.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

using Zo::Testing::ScratchFolder;

namespace
{

// The initialiser runs before main, so the GUI environment is set up ahead of the tests; the value
// itself is never read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// ASSERT_TRUE needs a function returning void. A failure leaves only this helper, and the calling
// test carries on.
void writePng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so an old image has to be deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Turns a null stream into "<null>", so a missing resource can be told apart from an empty one,
// which reads as "".
std::string readName (const Resources& resources, const char* name)
{
    auto stream = resources.createInputStream (name);
    return stream != nullptr ? Zo::Testing::readAll (*stream) : std::string ("<null>");
}

// A pack built from a folder of the given files, and the folder itself.
struct PackFixture
{
    // Must stay the first member: source and pack are initialised from it, and it is destroyed
    // after them.
    ScratchFolder scratch;
    juce::File source = scratch / "source";
    juce::File pack = scratch / "Res.pak";

    // Call this after writing the files under source, since the pack is created from what the
    // folder holds at that moment.
    void build() { ASSERT_TRUE (Pak::createFromFolder (source, pack)); }
};

} // namespace

TEST (Resources, FirstLocationHoldingTheNameWins)
{
    PackFixture f;
    Zo::Testing::writeFile (f.source.getChildFile ("Images/a.png"), "from pack");
    Zo::Testing::writeFile (f.source.getChildFile ("only-pack.txt"), "pack only");
    f.build();
    const auto overrides = f.scratch / "overrides";
    Zo::Testing::writeFile (overrides.getChildFile ("Images/a.png"), "from folder");

    Resources::Ptr resources = new Resources();
    // With no location added yet, a lookup gives null.
    EXPECT_EQ (resources->createInputStream ("Images/a.png"), nullptr);
    resources->addLocation (overrides);
    resources->addLocation (f.pack);
    EXPECT_EQ (readName (*resources, "Images/a.png"), "from folder");
    EXPECT_EQ (readName (*resources, "only-pack.txt"), "pack only");
    EXPECT_EQ (readName (*resources, "missing.txt"), "<null>");

    // The pack's copy was only hidden by the folder's, so it shows up once the folder is removed,
    // and the pack moves from position 1 to 0.
    resources->removeLocation (overrides);
    EXPECT_EQ (readName (*resources, "Images/a.png"), "from pack");
    ASSERT_EQ (resources->getNumLocations(), 1);
    EXPECT_NE (resources->getLocation (0)->pak, nullptr);
    // An index past the end or below zero gives null, so callers may probe without checking the
    // count.
    EXPECT_EQ (resources->getLocation (1), nullptr);
    EXPECT_EQ (resources->getLocation (-1), nullptr);
    resources->clearLocations();
    EXPECT_EQ (resources->getNumLocations(), 0);
}

TEST (Resources, DuplicatesMissingFilesAndUnreadablePacks)
{
    PackFixture f;
    Zo::Testing::writeFile (f.source.getChildFile ("x.txt"), "x");
    f.build();
    const auto upper = f.scratch / "Upper.PAK";
    ASSERT_TRUE (f.pack.copyFileTo (upper));
    const auto broken = f.scratch / "broken.pak";
    Zo::Testing::writeFile (broken, "not a pack at all");
    const auto folder = f.scratch / "folder";
    Zo::Testing::writeFile (folder.getChildFile ("x.txt"), "folder x");

    Resources resources;
    resources.addLocation (f.pack);
    resources.addLocation (f.pack);
    // Neither the repeated pack nor the path that does not exist is added, which leaves one
    // location out of three calls.
    resources.addLocation (f.scratch / "nothing.pak");
    EXPECT_EQ (resources.getNumLocations(), 1);

    resources.clearLocations();
    resources.addLocation (upper);
    ASSERT_EQ (resources.getNumLocations(), 1);
    EXPECT_NE (resources.getLocation (0)->pak, nullptr); // capitals still name a pack
    EXPECT_EQ (readName (resources, "x.txt"), "x");

    // An unreadable pack stays listed, answers null, and later places are searched.
    resources.clearLocations();
    resources.addLocation (broken);
    resources.addLocation (folder);
    EXPECT_EQ (resources.getNumLocations(), 2);
    EXPECT_EQ (readName (resources, "x.txt"), "folder x");
}

TEST (Resources, FolderNamesCannotLeaveTheFolder)
{
    ScratchFolder scratch;
    const auto folder = scratch / "res";
    Zo::Testing::writeFile (folder.getChildFile ("inside.txt"), "in");
    Zo::Testing::writeFile (scratch / "secret.txt", "secret");

    Resources resources;
    resources.addLocation (folder);
    EXPECT_EQ (readName (resources, "inside.txt"), "in");
    // The second name goes down one level and up two, so it ends beside the folder just like the
    // first. The empty name and "." mean the folder itself, which is not a readable resource.
    for (const auto* name : { "../secret.txt", "sub/../../secret.txt", "", "." })
        EXPECT_EQ (readName (resources, name), "<null>") << name;
    // An absolute path is refused too, even though the file exists.
    EXPECT_EQ (readName (resources, (scratch / "secret.txt").getFullPathName().toRawUTF8()), "<null>");
}

TEST (ImageCache, IdsAreProcessWideAndImagesShared)
{
    const auto a = ImageCache::getImageId ("ImageCacheTest/first.png");
    const auto b = ImageCache::getImageId ("ImageCacheTest/second.png");
    // Ids are handed out in sequence to new names, while a known name gets its old id back. This
    // holds only if no other new name is requested between the two calls.
    EXPECT_EQ (b, a + 1);
    EXPECT_EQ (ImageCache::getImageId ("ImageCacheTest/first.png"), a);

    ScratchFolder scratch;
    // The two files share a name but differ in size and colour, so the result reveals which one
    // was decoded.
    writePng (scratch / "one/Images/shared.png", 4, 3, juce::Colours::red);
    writePng (scratch / "two/Images/shared.png", 8, 8, juce::Colours::blue);
    Resources::Ptr one = new Resources(), two = new Resources();
    one->addLocation (scratch / "one");
    two->addLocation (scratch / "two");
    ImageCache first (one), second (two);

    // This load has to come first: it decides which picture the shared id stands for. The local
    // copy also keeps the pixels referenced during the second lookup.
    const auto image = first.getImage ("Images/shared.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    const auto again = second.getImage ("Images/shared.png");
    EXPECT_EQ (again.getWidth(), 4); // the image decoded first, under the shared id
    EXPECT_EQ (again.getPixelAt (0, 0), juce::Colours::red);
}

TEST (ImageCache, MissingOrUndecodableImagesAreNullAndRetried)
{
    ScratchFolder scratch;
    Zo::Testing::writeFile (scratch / "res/Images/garbage.png", "no image here");
    Resources::Ptr resources = new Resources();
    resources->addLocation (scratch / "res");
    ImageCache cache (resources);

    // Two kinds of miss: the first file does not exist, the second exists but does not decode.
    // Both give an invalid image.
    EXPECT_FALSE (cache.getImage ("Images/late.png").isValid());
    EXPECT_FALSE (cache.getImage ("Images/garbage.png").isValid());
    // Nothing was cached for the miss: once the file exists it is found.
    writePng (scratch / "res/Images/late.png", 2, 2, juce::Colours::green);
    EXPECT_TRUE (cache.getImage ("Images/late.png").isValid());

    // Without Resources the answer is an invalid image, even for a name that another cache has
    // just loaded.
    ImageCache empty (nullptr);
    EXPECT_FALSE (empty.getImage ("Images/late.png").isValid());
}

TEST (FontCache, DescriptionsFollowTheTokenRules)
{
    struct Case
    {
        const char* description;
        const char* name;
        float height;
        int flags;
    };
    // A later name token replaces an earlier one, and 10 is the height when none is given. In
    // "Arial 0" the zero is not accepted as a height, so it becomes the name and the height stays
    // 10. Quotes keep a name with spaces together, while commas, semicolons and tabs separate
    // tokens. The .ttf path is bold because its text contains "Bold".
    const Case cases[] = {
        { "", "", 10.0f, 0 },
        { "'Open Sans' 14", "Open Sans", 14.0f, 0 },
        { "Arial bold 12", "Arial", 12.0f, juce::Font::bold },
        // Not the lower-case keyword: the token is a name, the flag still comes from the text.
        { "Arial Bold 12", "Bold", 12.0f, juce::Font::bold },
        { "Arial 0", "0", 10.0f, 0 },
        { "Arial, italic; underlined\t9.5", "Arial", 9.5f, juce::Font::italic | juce::Font::underlined },
        { "Fonts/Roboto/Roboto-Bold.ttf", "Fonts/Roboto/Roboto-Bold.ttf", 10.0f, juce::Font::bold },
    };
    for (const auto& c : cases)
    {
        const auto fontSpec = FontCache::parseDescription (c.description);
        EXPECT_EQ (fontSpec.name, c.name) << c.description;
        EXPECT_FLOAT_EQ (fontSpec.height, c.height) << c.description;
        EXPECT_EQ (fontSpec.flags, c.flags) << c.description;
    }

    // These Resources have no locations, so the names below cannot match a font file and end up as
    // plain typeface names.
    FontCache cache (new Resources());
    const auto arial = cache.getFont ("Arial bold 12");
    EXPECT_EQ (arial.getTypefaceName(), "Arial");
    EXPECT_FLOAT_EQ (arial.getHeight(), 12.0f);
    EXPECT_TRUE (arial.isBold());
    const auto openSans = cache.getFont ("'Open Sans' 14");
    EXPECT_EQ (openSans.getTypefaceName(), "Open Sans");
    EXPECT_FLOAT_EQ (openSans.getHeight(), 14.0f);
    // An empty name selects JUCE's default sans serif font, at the default height of 10.
    const auto plain = cache.getFont ("");
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (plain.getHeight(), 10.0f);
}

TEST (FontCache, SpecHashMixesAllThreeFields)
{
    FontSpecHash hash;
    const FontSpec a { "Arial", 12.0f, 1 };
    // The second spec is a separate object with equal fields; equal specs must land in the same
    // slot or a cached font would not be found again.
    EXPECT_EQ (hash.generateHash (a, 101), hash.generateHash (FontSpec { "Arial", 12.0f, 1 }, 101));
    // The slot must lie in 0 to n - 1 for each table size; with n = 1 only slot 0 is left.
    for (int n : { 1, 7, 101, 1009 })
        for (const auto& s : { a, FontSpec { "", 10.0f, 0 }, FontSpec { "x", 0.5f, 7 } })
        {
            const int slot = hash.generateHash (s, n);
            EXPECT_TRUE (slot >= 0 && slot < n);
        }
    // Each spec differs from a in one field: height, flags or name. Two different specs may still
    // share one of the 1009 slots, so one collision in three is tolerated.
    int differing = 0;
    for (const auto& other : { FontSpec { "Arial", 13.0f, 1 }, FontSpec { "Arial", 12.0f, 2 }, FontSpec { "Arimo", 12.0f, 1 } })
        differing += hash.generateHash (other, 1009) != hash.generateHash (a, 1009) ? 1 : 0;
    EXPECT_GE (differing, 2);
}

TEST (FontCache, PackFontsBecomeTypefaces)
{
    // The test needs a real TrueType file and is skipped on machines without this one.
    const juce::File dejaVu ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (! dejaVu.existsAsFile())
        GTEST_SKIP() << "no TrueType font to pack";

    PackFixture f;
    // copyFileTo does not create missing parent folders, so this one must exist first.
    f.source.getChildFile ("Fonts/Roboto").createDirectory();
    ASSERT_TRUE (dejaVu.copyFileTo (f.source.getChildFile ("Fonts/Roboto/Roboto-Regular.ttf")));
    Zo::Testing::writeFile (f.source.getChildFile ("Fonts/Broken.ttf"), "not a font");
    f.build();
    Resources::Ptr resources = new Resources();
    resources->addLocation (f.pack);
    FontCache cache (resources);

    const auto font = cache.getFont ("Fonts/Roboto/Roboto-Regular.ttf");
    // The name comes from the font data, not from the path: the file is called Roboto but holds
    // DejaVu Sans.
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ (font.getHeight(), 10.0f);
    // Asking for height 20 gives the same typeface pointer, so the font data is shared between
    // sizes.
    EXPECT_EQ (cache.getFont ("Fonts/Roboto/Roboto-Regular.ttf 20").getTypefacePtr(), font.getTypefacePtr());

    // Data that is no font falls back to a system font of that name.
    const auto broken = cache.getFont ("Fonts/Broken.ttf");
    EXPECT_EQ (broken.getTypefaceName(), "Fonts/Broken.ttf");
}

/*
 * Checks the context a product instance is built around: its saved settings, its pack of panels,
 * drawings, images and fonts, its scale limits and its panel builders. The helpers register a
 * small node type, write settings files by hand and build a pack from generated sources; the tests
 * then create contexts from a descriptor and compare what they hand out. Contexts that change
 * settings live in an inner block, because the file is examined only after their destruction.
 * Settings files and packs are real files below the test home, so each test uses product titles of
 * its own.
 */
#include "common/state/ProductContext.h"
#include "common/state/StateIds.h"
#include "tests/support/TestHome.h"
#include "tests/support/GuiTestEnvironment.h"
#include "toolkit/core/Pak.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/layout/product/ProductSkin.h"

#include <gtest/gtest.h>

#include <random>

using namespace Zo::Products::Qel3::Common;
using State::Node;
using State::NodeTypeDefinition;
using State::NodeTypeRegistry;
using State::PropertyDefinition;

namespace
{

// Initialised ahead of the test registrations further down, so the call has been made by the time
// one of these tests runs. Nothing reads the constant itself.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The property names are also the names of the values in the settings file, so the XML written by
// hand below has to spell Volume and Note exactly like this.
const juce::Identifier rootType { "ContextTestRoot" };
const juce::Identifier volume { "Volume" };
const juce::Identifier scratchKey { "Scratch" };
const juce::Identifier noteKey { "Note" };

// Volume starts at 1 and Note at "none", both saved; Scratch starts at 0 and is kept out of the
// file. Every descriptor made registers the type again with the same definitions, so no test
// depends on another having run first.
void registerRootType()
{
    NodeTypeRegistry::registerNodeType (rootType, [] (NodeTypeDefinition& d) {
        d.properties[volume] = PropertyDefinition::makeInt32 (1, 0, 10).withAttribute (State::Ids::SavedToSettings, true);
        d.properties[scratchKey] = PropertyDefinition::makeInt32 (0, 0, 10).withAttribute (State::Ids::SavedToSettings, false);
        d.properties[noteKey] = PropertyDefinition::makeText ("none").withAttribute (State::Ids::SavedToSettings, true);
    });
}

// Registers the root type before naming it in the descriptor, so a context can be built from the
// result at once. The settings tests pass an empty resource path. The size and scale limits are
// compared again in the missing-path test; change them in both places.
ProductContext::Descriptor makeDescriptor (const juce::String& title, const juce::File& resourcePath)
{
    registerRootType();
    ProductContext::Descriptor d;
    d.title = title;
    d.width = 1140;
    d.height = 700;
    d.minScale = 0.8f;
    d.maxScale = 3.0f;
    d.resourcePath = resourcePath;
    d.rootNodeType = rootType;
    return d;
}

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper, and the
// calling test carries on with the failure recorded.
void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// A pack as the build makes it: panels, drawings and (when the system has
// them) the four Roboto faces.
juce::File makePack (bool withFonts)
{
    // Starts from an empty source folder; otherwise faces copied by an earlier call with fonts
    // would end up in a pack asked for without them.
    const auto source = Zo::Testing::getTestHome().getChildFile ("pack-source");
    source.deleteRecursively();
    writeText (source.getChildFile ("Panels/TopBar.xml"),
               "<Panel Width=\"1140\" Height=\"60\"><Button Id=\"Help\"/>"
               "<ImageComponent Id=\"Logo\" ImagePath=\"Images/Logo.png\" Visible=\"1\" Width=\"4\" Height=\"4\"/></Panel>");
    {
        // A plain red square, so that one sampled pixel tells later whether this very image was
        // loaded. The enclosing block closes the output stream before the folder is packed; an
        // open stream could still hold unwritten bytes.
        juce::Image logo (juce::Image::ARGB, 4, 4, true);
        logo.clear (logo.getBounds(), juce::Colours::red);
        source.getChildFile ("Images").createDirectory();
        juce::FileOutputStream out (source.getChildFile ("Images/Logo.png"));
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (logo, out));
    }
    // Present but unparsable, so the tests can tell this case from a panel that is not in the pack
    // at all. NotADrawing.svg does the same for drawings.
    writeText (source.getChildFile ("Panels/Broken.xml"), "this is not xml <");
    writeText (source.getChildFile ("SVG/Cross.svg"),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><path d=\"M0 0 L10 10\" stroke=\"black\"/></svg>");
    writeText (source.getChildFile ("SVG/NotADrawing.svg"), "plain text");
    source.getChildFile ("Fonts/Roboto").createDirectory();
    if (withFonts)
        for (const auto* face : { "Regular", "Bold", "Light", "Italic" })
        {
            const juce::String name = juce::String ("Roboto-") + face + ".ttf";
            // The result of the copy is not checked: a face the system lacks is left out of the
            // pack. The pack test therefore looks for Roboto-Bold.ttf itself before it asks for
            // fonts.
            juce::File ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF").getChildFile (name).copyFileTo (source.getChildFile ("Fonts/Roboto/" + name));
        }
    // The path is the same on every call, so a File returned earlier refers to whatever the latest
    // call has written there.
    const auto pack = Zo::Testing::getTestHome().getChildFile ("Qel3.pak");
    EXPECT_TRUE (Zo::Pim::Pak::createFromFolder (source, pack));
    return pack;
}

// The title serves as both folder and file name: "T" gives T/T.properties below the vendor's
// folder. The path is spelled out here rather than taken from makeSettingsOptions, so that
// comparing the two means something.
juce::File settingsFile (const juce::String& title)
{
    return Zo::Testing::getTestHome().getChildFile (".config/Zovia Audio/" + title + "/" + title + ".properties");
}

// A settings file with one setting of the node (Volume 4) and one key of
// someone else's (Other).
void writeVolumeAndOther (const juce::String& title)
{
    // This is the layout of JUCE's own settings files. Note is absent on purpose: a context that
    // saves over this file has to add it with its default.
    writeText (settingsFile (title), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"Volume\" val=\"4\"/>\n  <VALUE name=\"Other\" val=\"kept\"/>\n"
                                     "</PROPERTIES>\n");
}

} // namespace

TEST (ProductContext, SettingsScopeIsSavedAndLoadedFromThePerUserFile)
{
    const juce::String title = "Qel3 Settings Test";
    // A file left in place would supply Volume 7, where the first check expects the default 1.
    settingsFile (title).deleteFile();
    EXPECT_EQ (ProductContext::makeSettingsOptions (title).getDefaultFile(), settingsFile (title));
    {
        // Volume is changed and saved, Scratch is changed but not saved. The end of this block
        // destroys the context, and only then is the file expected to exist.
        ProductContext context (makeDescriptor (title, {}));
        EXPECT_EQ ((int) context.getRootNode().getProperty (volume), 1); // no file yet: defaults
        context.getRootNode().setProperty (volume, 7);
        context.getRootNode().setProperty (scratchKey, 5);
    }
    ASSERT_TRUE (settingsFile (title).existsAsFile());
    const auto text = settingsFile (title).loadFileAsString();
    EXPECT_TRUE (text.contains ("Volume")) << text;
    EXPECT_FALSE (text.contains ("Scratch")) << text;

    // Two instances over the same file each read it when created.
    ProductContext first (makeDescriptor (title, {}));
    ProductContext second (makeDescriptor (title, {}));
    // The 7 can only have come from the file, as both contexts are new. Scratch is back at 0
    // instead of the 5 set earlier, because it was never written.
    EXPECT_EQ ((int) first.getRootNode().getProperty (volume), 7);
    EXPECT_EQ ((int) second.getRootNode().getProperty (volume), 7);
    EXPECT_EQ ((int) second.getRootNode().getProperty (scratchKey), 0);
}

// The settings are the one per-user file, read once: a key removed from it
// is gone, not answered from a second copy of the same file read at creation.
TEST (ProductContext, ARemovedSettingIsGoneAndTheOthersStay)
{
    const juce::String title = "Qel3 Settings Removal Test";
    writeVolumeAndOther (title);
    {
        ProductContext context (makeDescriptor (title, {}));
        EXPECT_EQ ((int) context.getRootNode().getProperty (volume), 4);
        auto* settings = context.getUserSettings();
        ASSERT_NE (settings, nullptr);
        // Other is no property of the node, yet it is visible here: the settings object covers the
        // whole file, not just the node's share.
        EXPECT_EQ (settings->getValue ("Other"), "kept");
        settings->removeValue ("Other");
        // The fallback argument comes back, which shows that no second store still answers for the
        // removed key.
        EXPECT_EQ (settings->getValue ("Other", "gone"), "gone");
    }
    // Read after the context has gone, so this also covers its last write: saving must not bring
    // Other back from what was read at creation.
    const auto text = settingsFile (title).loadFileAsString();
    EXPECT_FALSE (text.contains ("Other")) << text;
    EXPECT_TRUE (text.contains ("Volume")) << text;
}

// The node reads its settings from the safety check's own reading of the
// file: whatever the file holds, exactly what JUCE's settings file reads.
TEST (ProductContext, SettingsReadOnceAreWhatJuceReads)
{
    const juce::String title = "Qel3 Settings Reading Test";
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each body is a different way for Note to be present, odd or absent: plain, escaped
    // characters, a nested element in place of val, a repeated name, a missing or empty name, a
    // wrong tag, a wrong root, and blank files.
    for (const juce::String body :
         { "<PROPERTIES><VALUE name=\"Note\" val=\"plain\"/><VALUE name=\"Volume\" val=\"1\"/></PROPERTIES>",
           "<PROPERTIES><VALUE name=\"Note\" val=\"a &amp; b &lt;c&gt; &#233;\"/></PROPERTIES>",
           "<PROPERTIES><VALUE name=\"Note\"><Tree Kind=\"x\"><Leaf/></Tree></VALUE></PROPERTIES>",
           "<PROPERTIES><VALUE name=\"Note\" val=\"first\"/><VALUE name=\"Note\" val=\"second\"/></PROPERTIES>",
           "<PROPERTIES><VALUE val=\"nameless\"/><VALUE name=\"\" val=\"empty\"/></PROPERTIES>",
           "<PROPERTIES><OTHER name=\"Note\" val=\"not a value\"/></PROPERTIES>",
           "<SETTINGS><VALUE name=\"Note\" val=\"other root\"/></SETTINGS>", "   \n  ", "" })
    {
        // Blank bodies are written without the XML declaration. With it the file would no longer
        // be blank, and that case would go untested.
        writeText (settingsFile (title), body.isEmpty() || body.trim().isEmpty() ? body : head + body);
        const auto bytes = settingsFile (title).loadFileAsString();
        // Has to come before the context is created, since the context may add missing values to
        // the file when it goes. The fallback "none" equals Note's default, so a file without a
        // usable Note gives the same answer on both sides.
        const auto byJuce = juce::PropertiesFile (ProductContext::makeSettingsOptions (title)).getValue ("Note", "none");
        juce::String read;
        {
            ProductContext context (makeDescriptor (title, {}));
            read = context.getRootNode().getProperty (noteKey).toString();
        }
        // A file that holds every setting as the node has it is left as it
        // was; the others gain the missing ones.
        if (body.contains ("Volume"))
        {
            // Only the first body gets here. Its Volume of 1 equals the default and its Note is
            // present, so there is nothing to add and the text must be identical.
            EXPECT_EQ (settingsFile (title).loadFileAsString(), bytes) << body;
        }

        // For the repeated name the test does not say whether "first" or "second" wins; it only
        // demands the same choice as JUCE's.
        EXPECT_EQ (read, byJuce) << body;
    }
}

// A changed setting is written at the end, next to the keys the file held;
// an unchanged context writes nothing, and asking for the JUCE settings file
// reads the file as it is then.
TEST (ProductContext, ChangedSettingsAreWrittenWithTheOtherKeys)
{
    const juce::String title = "Qel3 Settings Writing Test";
    writeVolumeAndOther (title);
    {
        ProductContext context (makeDescriptor (title, {}));
        EXPECT_EQ ((int) context.getRootNode().getProperty (volume), 4);
        context.getRootNode().setProperty (volume, 9);
    }
    // A fresh JUCE object reads the file from disk, independent of anything the destroyed context
    // held.
    juce::PropertiesFile written (ProductContext::makeSettingsOptions (title));
    EXPECT_EQ (written.getValue ("Volume"), "9");
    EXPECT_EQ (written.getValue ("Other"), "kept");
    // Note was neither in the file nor changed. It appears because writing one changed setting
    // also fills in the missing ones.
    EXPECT_EQ (written.getValue ("Note"), "none");

    {
        ProductContext context (makeDescriptor (title, {}));
        EXPECT_EQ ((int) context.getRootNode().getProperty (volume), 9);
        // Replaces the file behind the running context: Volume disappears and Other changes from
        // "kept" to "later". The settings object is first asked for after this, so it must show
        // the new text.
        writeText (settingsFile (title), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"Other\" val=\"later\"/>\n</PROPERTIES>\n");
        ASSERT_NE (context.getUserSettings(), nullptr);
        EXPECT_EQ (context.getUserSettings()->getValue ("Other"), "later");
    }
    juce::PropertiesFile rewritten (ProductContext::makeSettingsOptions (title));
    // The file had lost Volume, so the 9 comes from the node at destruction, while Other keeps the
    // value written in the meantime.
    EXPECT_EQ (rewritten.getValue ("Volume"), "9");
    EXPECT_EQ (rewritten.getValue ("Other"), "later");
}

TEST (ProductContext, PanelsDrawingsAndFontsComeFromThePack)
{
    // The bold face stands for all four: if it is installed, the others are taken to be there too.
    const bool haveRoboto = juce::File ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf").existsAsFile();
    ProductContext context (makeDescriptor ("Qel3 Pack Test", makePack (haveRoboto)));

    // Panel names are relative to the pack's Panels folder, whereas loadDrawable further down
    // takes a path from the pack's root, such as SVG/Cross.svg.
    const auto panel = context.loadPanelXml ("TopBar.xml");
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->hasTagName ("Panel"));
    EXPECT_EQ (panel->getIntAttribute ("Width"), 1140);
    // A missing panel and an unparsable one both give null, so the caller cannot tell them apart
    // by the result.
    EXPECT_EQ (context.loadPanelXml ("Missing.xml"), nullptr);
    EXPECT_EQ (context.loadPanelXml ("Broken.xml"), nullptr);

    // A panel builder over the context's pack, caches and image loader,
    // built by its caller.
    juce::Component parent;
    // The factory is reached through static calls, so an earlier test may have left one behind.
    // Clearing it after the context exists proves that creating a builder is what installs it.
    Zo::PimLayout::Interface::installCustomFactory (nullptr);
    auto builder = context.createPanelBuilder (&parent, "TopBar.xml");
    ASSERT_NE (builder, nullptr);
    // The product's painters are installed before its first panel is built.
    EXPECT_NE (dynamic_cast<Zo::Tools::Facewright::MyCustomFactory*> (Zo::PimLayout::Interface::getCustomFactory()), nullptr);
    // These compare addresses: the builder works on the context's own objects rather than on
    // copies.
    EXPECT_EQ (builder->getResources(), context.getResources());
    EXPECT_EQ (builder->getImageCache(), &context.getImageCache());
    EXPECT_EQ (builder->getFontCache(), &context.getFontCache());
    EXPECT_EQ (builder->getImageLoader(), &context.getImageLoader());
    EXPECT_EQ (builder->getOpenGLImageConverter(), nullptr);
    // Creating the builder leaves the parent untouched. Only build() adds components and gives the
    // parent the panel's size, 1140 by 60.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    builder->build();
    EXPECT_EQ (parent.getBounds(), juce::Rectangle<int> (0, 0, 1140, 60));
    auto* logo = dynamic_cast<juce::ImageComponent*> (builder->getComponent ("Logo"));
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getImage().getPixelAt (1, 1), juce::Colours::red);
    // Being in the XML is not enough: the Help button, which has nothing but an Id, is not among
    // the builder's components.
    EXPECT_FALSE (builder->contains ("Help"));
    EXPECT_EQ (context.createPanelBuilder (&parent, "Missing.xml"), nullptr);
    EXPECT_EQ (context.createPanelBuilder (&parent, "Broken.xml"), nullptr);
    // Destroying the builder takes its components out of the parent again. The parent is declared
    // first, so it is still alive at this point.
    builder.reset();
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    EXPECT_NE (context.loadDrawable ("SVG/Cross.svg"), nullptr);
    EXPECT_EQ (context.loadDrawable ("SVG/Missing.svg"), nullptr);
    EXPECT_EQ (context.loadDrawable ("SVG/NotADrawing.svg"), nullptr);

    if (haveRoboto)
    {
        EXPECT_EQ (context.getRegularFont().getTypefaceName(), "Roboto");
        EXPECT_EQ (context.getBoldFont().getTypefaceStyle(), "Bold");
        EXPECT_EQ (context.getLightFont().getTypefaceStyle(), "Light");
        EXPECT_EQ (context.getItalicFont().getTypefaceStyle(), "Italic");
        EXPECT_FLOAT_EQ (context.getRegularFont().getHeight(), 10.0f);
    }
}

TEST (ProductContext, AMissingResourcePathStillGivesAWorkingContext)
{
    ProductContext context (makeDescriptor ("Qel3 Empty Test", Zo::Testing::getTestHome().getChildFile ("nowhere.pak")));
    // A path that does not exist adds no location at all, and the lookups that follow fail quietly
    // with null or an invalid image.
    EXPECT_EQ (context.getResources()->getNumLocations(), 0);
    EXPECT_EQ (context.getAssetResources()->getNumLocations(), 0);
    EXPECT_EQ (context.loadPanelXml ("TopBar.xml"), nullptr);
    EXPECT_EQ (context.loadDrawable ("SVG/Cross.svg"), nullptr);
    EXPECT_FALSE (context.getImageLoader().getImage ("Images/knob.png").isValid());
    // The fonts fall back to system fonts named after the entries.
    EXPECT_EQ (context.getRegularFont().getTypefaceName(), "Fonts/Roboto/Roboto-Regular.ttf");
    // The bold style survives the fallback, even though no bold face was loaded.
    EXPECT_TRUE (context.getBoldFont().isBold());

    // Scale and image-loader set-up from the descriptor.
    EXPECT_EQ (context.getScaleManager().getBaseWidth(), 1140);
    EXPECT_EQ (context.getScaleManager().getBaseHeight(), 700);
    EXPECT_FLOAT_EQ (context.getScaleManager().getMinimumScale(), 0.8f);
    EXPECT_FLOAT_EQ (context.getScaleManager().getMaximumScale(), 3.0f);
    // The name is worked out from the text alone; there is no pack here that could hold either
    // image.
    EXPECT_EQ (context.getImageLoader().getHighResName ("Images/knob.png"), "Images/knob@3x.png");
    EXPECT_EQ (context.getRootNode().getType(), rootType);
}

// A context told how to find its pack looks only when the pack is first
// used, once; what it finds then serves, and a missing or damaged pack is
// reported exactly as when the place is given at creation.
TEST (ProductContext, APackFoundOnFirstUseServesAndIsReportedAsOneGivenAtCreation)
{
    // Exists as a file but cannot be read as a pack, unlike the missing one. The two differ in the
    // location count checked below.
    const auto damaged = Zo::Testing::getTestHome().getChildFile ("first-use-damaged.pak");
    damaged.replaceWithText ("not a pack at all");
    // The text labels failures, pack is what the lookup returns, and serves says whether panels
    // and drawings are expected to load from it.
    struct Case
    {
        const char* what;
        juce::File pack;
        bool serves;
    };
    for (const auto& c : { Case { "the pack", makePack (false), true },
                           Case { "missing", Zo::Testing::getTestHome().getChildFile ("first-use-missing.pak"), false },
                           Case { "damaged", damaged, false } })
    {
        // Declared before the context because the lookup captures it by reference and has to find
        // it alive for as long as the context may call it.
        int looked = 0;
        auto descriptor = makeDescriptor ("Qel3 First Use Test", {});
        // The descriptor's resource path stays empty, so this function is the only way the context
        // can learn of a pack.
        descriptor.findResourcePath = [&looked, &c] {
            ++looked;
            return c.pack;
        };
        ProductContext context (descriptor);
        EXPECT_EQ (looked, 0) << c.what << ": looked for at creation";
        EXPECT_EQ (context.getScaleManager().getBaseWidth(), 1140) << c.what;
        EXPECT_EQ (looked, 0) << c.what << ": the scale needs no pack";

        EXPECT_EQ (context.loadPanelXml ("TopBar.xml") != nullptr, c.serves) << c.what;
        EXPECT_EQ (looked, 1) << c.what;
        EXPECT_EQ (context.loadDrawable ("SVG/Cross.svg") != nullptr, c.serves) << c.what;
        // The count follows existence, not content: the damaged file gives 1 although nothing
        // loads from it, the missing one gives 0.
        EXPECT_EQ (context.getResources()->getNumLocations(), c.pack.exists() ? 1 : 0) << c.what;
        EXPECT_EQ (context.getAssetResources()->getNumLocations(), c.pack.exists() ? 1 : 0) << c.what;

        // The reference: the same title and pack, but with the place known at creation. Its
        // problem text must match word for word, and an empty text stands for no problem.
        const ProductContext given (makeDescriptor ("Qel3 First Use Test", c.pack));
        EXPECT_EQ (context.getResourcePackProblem(), given.getResourcePackProblem()) << c.what;
        EXPECT_EQ (context.getResourcePackProblem().isEmpty(), c.serves) << c.what;
        EXPECT_EQ (looked, 1) << c.what << ": looked for again";
    }

    // The image loader reaches the pack too: it may be the first thing used.
    int looked = 0;
    auto descriptor = makeDescriptor ("Qel3 First Use Test", {});
    descriptor.findResourcePath = [&looked] {
        ++looked;
        return makePack (false);
    };
    ProductContext context (descriptor);
    // No panel or drawing has been asked for in this context, so the image loader alone must set
    // off the lookup.
    EXPECT_EQ (context.getImageLoader().loadImageNow ("Images/Logo.png").getPixelAt (1, 1), juce::Colours::red);
    EXPECT_EQ (looked, 1);
}

// Panels are files: a damaged one gives no builder or a partial build, never
// a crash, whatever its bytes (random ones are mostly no UTF-8).
TEST (ProductContext, DamagedPanelsGiveNoBuilderOrAPartialBuild)
{
    // A plain folder serves as the resource path here, so the panel can be rewritten for each try
    // without packing again. The single context has to read the file anew each time.
    const auto folder = Zo::Testing::getTestHome().getChildFile ("damaged-panels");
    folder.deleteRecursively();
    const auto panelFile = folder.getChildFile ("Panels/Damaged.xml");
    panelFile.getParentDirectory().createDirectory();
    ProductContext context (makeDescriptor ("Qel3 Damaged Panels", folder));

    // A lead byte without its continuation, a stray continuation byte, an
    // overlong lead: no UTF-8, so no XML and no builder.
    juce::Component unused;
    for (const char* bad : { "\xc3", "\x80", "\xff\xfe" })
    {
        // The bad bytes sit inside an attribute of otherwise well-formed XML, so only the encoding
        // can be the reason for refusal. After the first one comes "B", which is no continuation
        // byte. It is joined on separately, since inside one literal it would count as a further
        // hex digit.
        const auto text = std::string ("<Panel><Label LabelFont=\"A") + bad + "B\" LabelText=\"x\"/></Panel>";
        ASSERT_TRUE (panelFile.replaceWithData (text.data(), text.size()));
        EXPECT_EQ (context.createPanelBuilder (&unused, "Damaged.xml"), nullptr) << text;
    }

    const auto original = juce::File (QEL_GALLERY_PANEL).loadFileAsString().toStdString();
    // Stops the test if the panel could not be read. An empty text would make the remainder by its
    // size below a division by zero.
    ASSERT_GT (original.size(), 1000u);
    // With a fixed seed the generator gives the same sequence on every run, so a failing round can
    // be repeated.
    std::mt19937 random (17122026);
    int built = 0, refused = 0;
    for (int round = 0; round < 300; ++round)
    {
        auto damaged = original;
        // Damages one to four bytes per round. Each gets either a single flipped bit, as when 'A'
        // (0x41) becomes 'C' (0x43), or a wholly random value, which may happen to be the old one.
        for (int f = 1 + (int) (random() % 4); f > 0; --f)
        {
            auto& byte = damaged[random() % damaged.size()];
            byte = (random() & 1) ? (char) (byte ^ (1 << (random() % 8))) : (char) (random() % 256);
        }
        // Every third round also cuts the text to a random length from 0 to one less than its
        // size, so an empty file is possible.
        if (round % 3 == 0)
            damaged.resize (random() % damaged.size());
        ASSERT_TRUE (panelFile.replaceWithData (damaged.data(), damaged.size()));

        juce::Component parent;
        if (auto builder = context.createPanelBuilder (&parent, "Damaged.xml"))
        {
            builder->build();
            // Damage may cost components; the ceiling catches a build that produces more than 58.
            EXPECT_LE (builder->getAllComponents().size(), 58);
            ++built;
        }
        else
        {
            ++refused;
        }
    }
    // Both outcomes must occur, otherwise the loop would pass while exercising only one of the two
    // paths.
    EXPECT_GT (built, 0);
    EXPECT_GT (refused, 0);
}

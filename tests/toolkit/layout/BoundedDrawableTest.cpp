/*
 * Checks that createBoundedDrawable turns SVG text into a JUCE drawable while refusing costly or
 * endless references and dropping images it will not load. The first test runs a table of small
 * generated drawings and tells three results apart: no drawing, a drawing without its image, and a
 * drawing that keeps it. The second renders the SVG files of the resource folder both through the
 * bounded path and directly through JUCE, and compares them pixel by pixel. Together they hold the
 * limits from both sides: strict enough for the table, yet without effect on ordinary drawings.
 */
#include "tests/support/SpecialFiles.h"
#include "toolkit/core/SafeImage.h"
#include "toolkit/layout/BoundedDrawable.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Zo::PimLayout;

namespace
{
// Passes the UTF-8 bytes with their explicit length. The buffer is local and is gone once the
// drawable has been returned.
std::unique_ptr<juce::Drawable> drawingOf (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return createBoundedDrawable (utf8.data(), utf8.size());
}

juce::String svg (const juce::String& body)
{
    // The xlink prefix has to be declared here because the bodies use xlink:href.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\">"
           + body + "</svg>";
}

// Built in a stream: appending to a String copies it every time.
juce::String repeated (int n, const std::function<juce::String (int)>& item)
{
    juce::MemoryOutputStream s;
    for (int i = 0; i < n; ++i)
        s << item (i);
    return s.toUTF8();
}

// Counts the images at any depth. JUCE drawables are components, so the walk goes through child
// components and recognises images by their type.
int imagesIn (const juce::Component& c)
{
    int n = dynamic_cast<const juce::DrawableImage*> (&c) != nullptr ? 1 : 0;
    for (auto* child : c.getChildren())
        n += imagesIn (*child);
    return n;
}

juce::Image render (const juce::Drawable& d)
{
    // The image starts out cleared, so two renderings can differ only through what was drawn into
    // them.
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    d.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

juce::String pngData (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return "data:image/png;base64," + juce::Base64::toBase64 (out.getData(), out.getDataSize());
}
} // namespace

// Drawings from a pack or a picked file whose references JUCE's SVG reader
// would follow without end, or multiply beyond any use, or whose images it
// would read from a FIFO, a device or damaged data: each is refused, or its
// image left out, before JUCE sees it.
TEST (BoundedDrawable, HostileDrawingsAreRefusedOrLoseTheirImages)
{
    namespace Limits = DrawingLimits;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("qel-drawing-" + juce::String ((int) ::getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    scratch.deleteRecursively();
    const auto fifo = scratch.getChildFile ("picture.png"), zero = scratch.getChildFile ("zero.png");
    // Opening a FIFO to read normally blocks until a writer appears, and /dev/zero never ends, so
    // following either link could hang the test instead of failing it.
    Zo::Testing::plantSpecialFile (Zo::Testing::SpecialFile::Fifo, fifo, scratch.getChildFile ("behind"));
    Zo::Testing::plantSpecialFile (Zo::Testing::SpecialFile::LinkToDevZero, zero, scratch.getChildFile ("behind"));

    const auto rect = juce::String ("<rect id=\"r\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>");
    // Builds a line of uses in which u0 refers to the rectangle r and each later one to the use
    // before it: three links give u2 to u1 to u0 to r.
    const auto chain = [&] (int links) {
        return rect + repeated (links, [] (int i) {
                   return "<use id=\"u" + juce::String (i) + "\" xlink:href=\"#" + (i == 0 ? juce::String ("r") : "u" + juce::String (i - 1)) + "\"/>";
               });
    };
    // Each clip path's two elements clip with the clip path before it.
    const auto clipFanOut = [&] (int levels) {
        // Each further level holds eight rectangles that all clip with the level before, so the
        // work grows by eight per level. Two levels reach c0 64 times, seven levels 8^7 = 2097152
        // times, from a text of modest length.
        return "<defs><clipPath id=\"c0\"><rect width=\"5\" height=\"5\"/></clipPath>"
               + repeated (levels, [] (int i) {
                     const auto previous = "url(#c" + juce::String (i) + ")";
                     return "<clipPath id=\"c" + juce::String (i + 1) + "\"><g>" + repeated (8, [&] (int) { return "<rect width=\"5\" height=\"5\" clip-path=\"" + previous + "\"/>"; })
                            + "</g></clipPath>";
                 })
               + "</defs><rect width=\"5\" height=\"5\" clip-path=\"url(#c" + juce::String (levels) + ")\"/>";
    };
    const auto redPicture = pngData (juce::Image (juce::Image::RGB, 4, 4, true));
    juce::String damagedPicture = redPicture;
    // The prefix up to the comma is 22 characters long, so it stays intact and the damage falls
    // within the base64 text. The letter A is valid base64 for six zero bits: the text still
    // decodes, but to wrong bytes.
    for (int i = 40; i < 80; ++i)
        damagedPicture = damagedPicture.replaceSection (i, 1, "A");
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    const auto gifAsPng = "data:image/png;base64," + juce::Base64::toBase64 ("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x0c", 24);
    const auto image = [] (const juce::String& link, const juce::String& size = " width=\"4\" height=\"4\"") {
        return "<image xlink:href=\"" + link + "\"" + size + "/>";
    };

    struct Case
    {
        const char* what;
        juce::String text;
        bool drawn; // a drawing, without any image; otherwise no drawing at all
    };
    // Limits are tried from both sides where possible: one link beyond the reference depth is
    // refused, one short of it is drawn. The 9000 references to a missing id are harmless singly,
    // but if each search passes all 9000 elements that makes 81 million steps. In the size case
    // each comment is 10 bytes long, so the repeats nearly fill maxDrawingBytes and the
    // surrounding tags push the text over it.
    const Case cases[] = {
        { "a use of itself", svg ("<use id=\"a\" xlink:href=\"#a\"/>"), false },
        { "two uses of each other", svg ("<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>"), false },
        { "uses chained beyond the depth", svg (chain (Limits::maxReferenceDepth + 1)), false },
        { "uses chained within the depth", svg (chain (Limits::maxReferenceDepth - 1)), true },
        { "a clip path clipping with itself", svg ("<clipPath id=\"c\"><g><rect width=\"5\" height=\"5\" clip-path=\"url(#c)\"/></g></clipPath>"
                                                   "<rect width=\"9\" height=\"9\" clip-path=\"url(#c)\"/>"),
          false },
        { "a clip path inside what it clips", svg ("<g clip-path=\"url(#c)\"><clipPath id=\"c\"><g><rect width=\"5\" height=\"5\"/></g></clipPath>"
                                                   "<rect width=\"9\" height=\"9\"/></g>"),
          false },
        { "a clip path by a class within itself", svg ("<style>.k { clip-path: url(#c); }</style><clipPath id=\"c\"><g><rect class=\"k\" width=\"5\" height=\"5\"/></g></clipPath>"
                                                       "<rect class=\"k\" width=\"9\" height=\"9\"/>"),
          false },
        { "clip paths multiplying at every level", svg (clipFanOut (7)), false },
        { "clip paths nested twice", svg (clipFanOut (2)), true },
        { "thousands of references searched for in vain", svg (repeated (9000, [] (int) { return "<rect clip-path=\"url(#m)\"/>"; })), false },
        { "thousands of paints searched for in vain", svg (repeated (9000, [] (int) { return "<rect fill=\"url(#m)\"/>"; })), false },
        { "a paint by gradient, stops by another", svg ("<linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>"
                                                        "<linearGradient id=\"b\" xlink:href=\"#a\"/><rect width=\"9\" height=\"9\" fill=\"url(#b)\"/>"),
          true },
        { "an image linking a FIFO", svg (rect + image (fifo.getFullPathName())), true },
        { "an image linking /dev/zero", svg (rect + image (zero.getFullPathName())), true },
        { "an image linking a relative name", svg (rect + image ("picture.png")), true },
        { "an image of damaged data", svg (rect + image (damagedPicture)), true },
        { "a GIF said to be a PNG", svg (rect + image (gifAsPng)), true },
        { "an image stretched to 10^9 pixels a side", svg (rect + image (redPicture, " width=\"1e9\" height=\"1e9\"")), true },
        { "an image stretched to nothing", svg (rect + image (redPicture, " width=\"0\" height=\"nan\"")), true },
        { "a use of an image linking a FIFO", svg ("<defs>" + image (fifo.getFullPathName()).replace ("<image", "<image id=\"i\"") + "</defs><use xlink:href=\"#i\"/>"), true },
        { "plain deep nesting", svg (repeated (10000, [] (int) { return "<g>"; })), false },
        { "a stray quote in a tag", svg ("<g\"" + repeated (10000, [] (int) { return "<g>"; }) + "\"/>"), false },
        { "beyond the size of a drawing", svg (repeated ((int) maxDrawingBytes / 10, [] (int) { return "<!-- 1 -->"; }) + rect), false },
    };
    for (const auto& c : cases)
    {
        const auto drawing = drawingOf (c.text);
        EXPECT_EQ (drawing != nullptr, c.drawn) << c.what;
        if (drawing != nullptr)
        {
            // The images are gone, but the rest of the drawing has survived.
            EXPECT_EQ (imagesIn (*drawing), 0) << c.what;
        }
    }

    // An embedded picture that decodes safely at a sane size is kept.
    const auto kept = drawingOf (svg (rect + image (redPicture)));
    ASSERT_NE (kept, nullptr);
    // Without this check, code that dropped every image would pass the whole table.
    EXPECT_EQ (imagesIn (*kept), 1);

    // Both special files are removed by name before the folder is cleared; unlink takes away the
    // link itself and leaves its target alone.
    fifo.deleteFile();
    ::unlink (zero.getFullPathName().toRawUTF8());
    scratch.deleteRecursively();
}

// Every drawing of the product's pack draws exactly as JUCE draws it from the
// same text.
TEST (BoundedDrawable, ProductDrawingsDrawAsBefore)
{
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (QEL_SOURCE_RESOURCES), true, "*.svg"))
    {
        const auto text = entry.getFile().loadFileAsString();
        const auto ours = drawingOf (text);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        // The reference goes straight from the parsed text to JUCE, with no limits in between.
        const auto theirs = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (ours, nullptr) << entry.getFile().getFullPathName();
        ASSERT_NE (theirs, nullptr);
        const auto a = render (*ours), b = render (*theirs);
        // Counting the pixels instead of stopping at the first tells a failure's reader how far
        // apart the two renderings are.
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << entry.getFile().getFullPathName();
        ++files;
    }
    // Guards against a wrong or empty folder, where the loop would compare nothing and the test
    // would still pass.
    EXPECT_GT (files, 20);
}

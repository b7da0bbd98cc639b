#include "toolkit/core/SafeImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Zo::Pim;

namespace
{
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

uint32_t crc (const std::string& bytes, size_t from, size_t length)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < from + length; ++i)
    {
        c ^= (unsigned char) bytes[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

void putBigEndian (std::string& bytes, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + (size_t) k] = (char) ((value >> (24 - 8 * k)) & 0xff);
}

juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 8), (juce::uint8) (y * 8), (juce::uint8) ((x + y) * 4)));
    return image;
}

std::string jpegOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

/** A GIF as the simplest encoders write it: one image, a palette of 256
    colours, every pixel a literal code of 9 bits, the table cleared before
    it would grow to 10 bits. The indices are the pixels, row by row. */
std::string gifOf (int width, int height, const std::vector<int>& indices, int transparent = -1)
{
    std::string g = "GIF89a";
    const auto put16 = [&] (int v) {
        g += (char) (v & 0xff);
        g += (char) ((v >> 8) & 0xff);
    };
    put16 (width);
    put16 (height);
    g += (char) 0xf7; // a global palette of 256 entries
    g += (char) 0;
    g += (char) 0;
    for (int i = 0; i < 256; ++i)
    {
        g += (char) i;
        g += (char) (255 - i);
        g += (char) (i / 2);
    }
    if (transparent >= 0)
        g += std::string ("\x21\xf9\x04\x01\x00\x00", 6) + (char) transparent + '\0';
    g += ',';
    put16 (0);
    put16 (0);
    put16 (width);
    put16 (height);
    g += (char) 0;
    g += (char) 8; // the smallest code size

    std::string codes;
    uint32_t bits = 0;
    int count = 0;
    const auto emit = [&] (int code) {
        bits |= (uint32_t) code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes += (char) (bits & 0xff);
    };
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (i % 254 == 0)
            emit (256);
        emit (indices[i]);
    }
    emit (257);
    if (count > 0)
        codes += (char) (bits & 0xff);
    for (size_t at = 0; at < codes.size(); at += 255)
    {
        const auto n = std::min<size_t> (255, codes.size() - at);
        g += (char) n;
        g += codes.substr (at, n);
    }
    g += '\0';
    g += ';';
    return g;
}
} // namespace

// A pack's or a user's PNG, JPEG or GIF, damaged in the ways that take the
// process down inside JUCE's readers or ask them for gigabytes: each is a
// missing image, and an intact one decodes to exactly what JUCE gives (GIF:
// to its own pixels, as JUCE's decoder does not survive a hostile one).
TEST (SafeImage, DamagedImagesAreMissingImagesAndIntactOnesDecodeAsBefore)
{
    const auto good = readBytes (juce::File (QEL_SOURCE_RESOURCES).getChildFile ("pack/Images/Mics/Mic1.png"));
    ASSERT_GT (good.size(), 1000u);

    const auto ours = loadImageSafely (good.data(), good.size());
    const auto theirs = juce::ImageFileFormat::loadFrom (good.data(), good.size());
    ASSERT_TRUE (ours.isValid());
    ASSERT_EQ (ours.getBounds(), theirs.getBounds());
    for (int y = 0; y < ours.getHeight(); y += 7)
        for (int x = 0; x < ours.getWidth(); x += 7)
            ASSERT_EQ (ours.getPixelAt (x, y).getARGB(), theirs.getPixelAt (x, y).getARGB());

    // The IHDR chunk starts at byte 8; its data (width, height) at 16.
    auto huge = good;
    putBigEndian (huge, 16, 100000);
    putBigEndian (huge, 20, 100000);
    putBigEndian (huge, 29, crc (huge, 12, 17));
    auto badData = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i)
        badData[i] = (char) (badData[i] ^ 0x5a);
    auto badHeaderCrc = good;
    badHeaderCrc[29] = (char) (badHeaderCrc[29] ^ 1);

    // JUCE takes any data whose bytes 1 to 3 say "PNG" for a PNG.
    auto badSignature = good;
    badSignature[0] = 'X';

    // JPEG: the frame header (FF C0) holds the height and width after its
    // length and precision.
    const auto picture = testPicture (32, 24);
    const auto jpeg = jpegOf (picture);
    auto hugeJpeg = jpeg;
    const auto frame = hugeJpeg.find ("\xff\xc0");
    ASSERT_NE (frame, std::string::npos);
    for (const size_t at : { frame + 5, frame + 7 })
    {
        hugeJpeg[at] = (char) 0xea;
        hugeJpeg[at + 1] = (char) 0x60; // 60000
    }
    auto jpegEndingEarly = jpeg;
    jpegEndingEarly.replace (jpeg.size() / 2, 2, "\xff\xd9");

    // GIF: the indices of a 6 x 4 picture; then damage JUCE's own decoder
    // would index its tables or write its image out of bounds with.
    std::vector<int> indices;
    for (int i = 0; i < 24; ++i)
        indices.push_back ((i * 37) % 256);
    const auto gif = gifOf (6, 4, indices);
    const auto imageStart = gif.find (',', 13 + 768);
    auto wideCodes = gif;
    wideCodes[imageStart + 10] = 12; // JUCE's table holds codes of 12 bits at most
    auto zeroWidth = gif;
    zeroWidth[imageStart + 5] = zeroWidth[imageStart + 6] = 0;
    auto hugeGif = gif;
    for (const size_t at : { imageStart + 5, imageStart + 6, imageStart + 7, imageStart + 8 })
        hugeGif[at] = (char) 0xff;

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "PNG cut in half", good.substr (0, good.size() / 2) },
        { "PNG cut after the header", good.substr (0, 40) },
        { "PNG signature only", good.substr (0, 8) },
        { "PNG with damaged image data", badData },
        { "PNG with a damaged header checksum", badHeaderCrc },
        { "PNG of 100000 pixels a side", huge },
        { "PNG with a damaged signature", badSignature },
        { "JPEG cut in half", jpeg.substr (0, jpeg.size() / 2) },
        { "JPEG ending within its data", jpegEndingEarly },
        { "JPEG of 60000 pixels a side", hugeJpeg },
        { "JPEG start only", jpeg.substr (0, 24) },
        { "GIF cut in half", gif.substr (0, gif.size() / 2) },
        { "GIF with codes beyond 12 bits", wideCodes },
        { "GIF 0 pixels wide", zeroWidth },
        { "GIF of 65535 pixels a side", hugeGif },
        { "GIF header only", gif.substr (0, 13) },
        { "no image at all", "just some words, long enough" },
    };
    for (const auto& c : cases)
    {
        // A copy of exactly the bytes, so that the sanitizer sees any read past them.
        const std::unique_ptr<char[]> exact (new char[c.bytes.size()]);
        std::memcpy (exact.get(), c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (isPngIntact (exact.get(), c.bytes.size())) << c.what;
        EXPECT_FALSE (loadImageSafely (exact.get(), c.bytes.size()).isValid()) << c.what;
    }
    EXPECT_TRUE (isPngIntact (good.data(), good.size()));

    // The intact JPEG decodes to exactly what JUCE gives; the GIF to its own
    // pixels, the transparent index see-through.
    const auto jpegOurs = loadImageSafely (jpeg.data(), jpeg.size());
    const auto jpegTheirs = juce::ImageFileFormat::loadFrom (jpeg.data(), jpeg.size());
    ASSERT_TRUE (jpegOurs.isValid());
    ASSERT_EQ (jpegOurs.getBounds(), jpegTheirs.getBounds());
    for (int y = 0; y < jpegOurs.getHeight(); ++y)
        for (int x = 0; x < jpegOurs.getWidth(); ++x)
            ASSERT_EQ (jpegOurs.getPixelAt (x, y).getARGB(), jpegTheirs.getPixelAt (x, y).getARGB());

    // A GIF as an image program writes it (codes widening as its table grows, the
    // rows interlaced) decodes to exactly what JUCE's own decoder gives.
    const auto plasma = readBytes (juce::File (QEL_CORE_TEST_DATA).getChildFile ("Plasma.gif"));
    const auto plasmaOurs = loadImageSafely (plasma.data(), plasma.size());
    juce::MemoryInputStream plasmaStream (plasma.data(), plasma.size(), false);
    const auto plasmaTheirs = juce::GIFImageFormat().decodeImage (plasmaStream);
    ASSERT_TRUE (plasmaOurs.isValid());
    ASSERT_EQ (plasmaOurs.getBounds(), juce::Rectangle<int> (64, 48));
    ASSERT_EQ (plasmaOurs.getBounds(), plasmaTheirs.getBounds());
    for (int y = 0; y < plasmaOurs.getHeight(); ++y)
        for (int x = 0; x < plasmaOurs.getWidth(); ++x)
            ASSERT_EQ (plasmaOurs.getPixelAt (x, y).getARGB(), plasmaTheirs.getPixelAt (x, y).getARGB()) << x << ", " << y;

    for (const int transparent : { -1, indices[7] })
    {
        const auto bytes = gifOf (6, 4, indices, transparent);
        const auto decoded = loadImageSafely (bytes.data(), bytes.size());
        ASSERT_TRUE (decoded.isValid()) << transparent;
        ASSERT_EQ (decoded.getBounds(), juce::Rectangle<int> (6, 4));
        for (int i = 0; i < 24; ++i)
        {
            const auto expected = indices[(size_t) i] == transparent
                                      ? juce::Colours::transparentBlack
                                      : juce::Colour ((juce::uint8) indices[(size_t) i], (juce::uint8) (255 - indices[(size_t) i]),
                                                      (juce::uint8) (indices[(size_t) i] / 2));
            EXPECT_EQ (decoded.getPixelAt (i % 6, i / 6).getARGB(), expected.getARGB()) << i;
        }
    }
}

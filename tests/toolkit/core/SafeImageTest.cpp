#include "toolkit/core/SafeImage.h"

#include <gtest/gtest.h>

#include <string>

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
} // namespace

// A pack's or a user's PNG, damaged in the ways that once took the process
// down inside JUCE's reader: each is a missing image, and an intact one
// decodes to exactly what JUCE gives.
TEST (SafeImage, DamagedPngsAreMissingImagesAndIntactOnesDecodeAsBefore)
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

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "cut in half", good.substr (0, good.size() / 2) },
        { "cut after the header", good.substr (0, 40) },
        { "only the signature", good.substr (0, 8) },
        { "damaged image data", badData },
        { "damaged header checksum", badHeaderCrc },
        { "100000 pixels a side", huge },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (isPngIntact (c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_FALSE (loadImageSafely (c.bytes.data(), c.bytes.size()).isValid()) << c.what;
    }
    EXPECT_TRUE (isPngIntact (good.data(), good.size()));
}

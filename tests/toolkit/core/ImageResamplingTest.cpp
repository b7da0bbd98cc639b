/*
 * Tests resampleImage through properties of its output: size and pixel format, identity at equal
 * size, flat and transparent areas staying as they are, and fine detail being averaged when
 * shrinking. The last test looks at the weights LanczosResampler computes for each output
 * position, as their sum and their number explain those properties.
 */
#include "toolkit/core/ImageResampling.h"
#include "toolkit/core/LanczosResampler.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{
// Red rises from 0 to 255 along x and green along y. In ARGB images the alpha alternates between
// 128 and 255 from column to column, which exercises the handling of partly transparent pixels.
// The std::max keeps a side of one pixel from dividing by zero.
juce::Image gradient (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour::fromRGBA (static_cast<uint8_t> (x * 255 / std::max (w - 1, 1)), static_cast<uint8_t> (y * 255 / std::max (h - 1, 1)), 90, format == juce::Image::ARGB ? static_cast<uint8_t> (128 + (x % 2) * 127) : 255));
    return image;
}

// Walks over the size of the first image, so both should have equal size. The channels are
// promoted to int before subtracting, so differences do not wrap.
int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}
} // namespace

TEST (ResampleImage, SizeLimitsAndFormats)
{
    // The limit is 16384 pixels a side: 16385 is refused and 16384 accepted below. One channel and
    // a short other side keep these images small in memory.
    EXPECT_FALSE (resampleImage (juce::Image (juce::Image::SingleChannel, 20000, 10, true), 100, 1).isValid());
    EXPECT_FALSE (resampleImage (juce::Image (juce::Image::SingleChannel, 10, 16385, true), 5, 5).isValid());

    const auto wide = resampleImage (juce::Image (juce::Image::SingleChannel, 16384, 4, true), 64, 2);
    ASSERT_TRUE (wide.isValid());
    EXPECT_EQ (wide.getFormat(), juce::Image::SingleChannel);

    for (auto format : { juce::Image::RGB, juce::Image::ARGB, juce::Image::SingleChannel })
    {
        // One axis shrinks (40 to 17) while the other grows (30 to 53), so the two have to be
        // handled independently.
        const auto result = resampleImage (gradient (format, 40, 30), 17, 53);
        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getFormat(), format);
        EXPECT_EQ (result.getWidth(), 17);
        EXPECT_EQ (result.getHeight(), 53);
    }
}

TEST (ResampleImage, SameSizeIsIdentityUpToRounding)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        const auto source = gradient (format, 23, 19);
        const auto result = resampleImage (source, 23, 19);
        ASSERT_TRUE (result.isValid());
        // Straight alpha and back, and the 4096-step table, cost a few steps.
        EXPECT_LE (maxChannelDifference (source, result), 2);
    }
}

TEST (ResampleImage, TransparentStaysTransparentAndFlatStaysFlat)
{
    juce::Image clear (juce::Image::ARGB, 32, 32, true);
    const auto small = resampleImage (clear, 13, 7);
    ASSERT_TRUE (small.isValid());
    // Exactly zero is required, colour channels included, although there is no alpha to divide by.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ (small.getPixelAt (x, y).getARGB(), 0u);

    juce::Image flat (juce::Image::RGB, 50, 40, false);
    flat.clear (flat.getBounds(), juce::Colour (200, 100, 30));
    // One size shrinks and the other enlarges. Flat colour survives because the weights of a
    // position add up to 1.
    for (auto [w, h] : { std::pair { 7, 9 }, std::pair { 120, 90 } })
    {
        const auto result = resampleImage (flat, w, h);
        ASSERT_TRUE (result.isValid());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = result.getPixelAt (x, y);
                EXPECT_NEAR (c.getRed(), 200, 1);
                EXPECT_NEAR (c.getGreen(), 100, 1);
                EXPECT_NEAR (c.getBlue(), 30, 1);
            }
    }
}

TEST (ResampleImage, ShrinkingAveragesFineDetail)
{
    // A one-pixel checkerboard shrunk by 8 must come out mid-grey, not
    // aliased to black or white.
    juce::Image checker (juce::Image::SingleChannel, 64, 64, true);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixelAt (x, y, juce::Colour::fromRGBA (0, 0, 0, (x + y) % 2 == 0 ? 255 : 0));
    const auto small = resampleImage (checker, 8, 8);
    ASSERT_TRUE (small.isValid());
    // An output pixel covers 8 x 8 source pixels, half of them 255, so the mean is 127.5. The
    // outermost pixels are skipped, since their filter reaches beyond the image.
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x)
            EXPECT_NEAR (small.getPixelAt (x, y).getAlpha(), 128, 8);
}

TEST (LanczosResampler, WeightsAreNormalisedAndLocal)
{
    const auto weights = LanczosResampler::makeWeights (100, 10, 33, 40);
    for (const auto* list : { &weights->horizontal, &weights->vertical })
        for (const auto& c : *list)
        {
            float sum = 0.0f;
            for (float w : c.weights)
                sum += w;
            EXPECT_NEAR (sum, 1.0f, 1e-5f);
        }
    // Shrinking by about 3 widens the filter to about 3 x 8 taps.
    EXPECT_LE (weights->horizontal[16].weights.size(), 25u);
    EXPECT_GE (weights->horizontal[16].weights.size(), 22u);
}

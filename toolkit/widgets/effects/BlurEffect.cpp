/*
 * Softens an image by replacing each pixel with the average of its neighbours, first along the
 * rows and then along the columns, which together give a square blur. The blur method prepares one
 * window table per direction, reuses it while size, radius and format stay the same, and lets
 * boxPass rewrite one line of pixels at a time. applyEffect runs the same path on a copy and draws
 * the result.
 */
#include "toolkit/widgets/effects/BlurEffect.h"

namespace Zo::Pim
{

namespace
{
    /** One box pass along `count` pixels `step` bytes apart, every channel;
        `sums` holds (count + 1) x channels running sums. */
    void boxPass (juce::uint8* start, int count, int step, int channels, int alphaChannel, float alphaGain, bool limit,
                  const std::vector<int>& first, const std::vector<int>& last, const std::vector<float>& reciprocal,
                  std::vector<int>& sums)
    {
        for (int c = 0; c < channels; ++c)
            sums[(size_t) c] = 0;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                sums[(size_t) ((i + 1) * channels + c)] = sums[(size_t) (i * channels + c)] + start[i * step + c];

        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                // All sums are taken before the first pixel is overwritten, so the pass can work
                // in place. With pixels 10, 20, 60 and radius 1 the sums are 0, 10, 30, 90: the
                // middle pixel becomes (90 - 0) / 3 = 30 and the first (30 - 0) / 2 = 15.
                const int total = sums[(size_t) ((last[(size_t) i] + 1) * channels + c)] - sums[(size_t) (first[(size_t) i] * channels + c)];
                float v = (float) total * reciprocal[(size_t) i];
                if (c == alphaChannel)
                    v *= alphaGain;
                if (limit)
                    v = juce::jmin (v, 255.0f);
                // The cast drops the fraction, so values round down.
                start[i * step + c] = (juce::uint8) (int) v;
            }
        }
    }
} // namespace

BlurEffect::BlurEffect (int newRadius) : radius (newRadius) {}

void BlurEffect::Windows::build (int length, int r)
{
    first.resize ((size_t) length);
    last.resize ((size_t) length);
    reciprocal.resize ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // Windows are cut at the ends and divided by their real size, so edges do not darken. With
        // length 5 and radius 2, pixel 0 covers 0 to 2 and is divided by 3.
        first[(size_t) i] = juce::jmax (i - r, 0);
        last[(size_t) i] = juce::jmin (i + r, length - 1);
        reciprocal[(size_t) i] = 1.0f / (float) (last[(size_t) i] - first[(size_t) i] + 1);
    }
}

void BlurEffect::blur (juce::Image& image)
{
    if (radius <= 0 || ! image.isValid())
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const int channels = data.pixelStride;
    if (channels != 4 && channels != 3 && channels != 1)
        return;
    // An index of -1 matches no channel, so the gain has no effect on RGB images.
    const int alphaChannel = channels == 4 ? 3 : (channels == 1 ? 0 : -1);
    const int w = data.width, h = data.height;

    if (w != cachedWidth || radius != cachedRadius || channels != cachedPixelStride || columns.first.empty())
        columns.build (w, radius);
    if (h != cachedHeight || radius != cachedRadius || channels != cachedPixelStride || rows.first.empty())
        rows.build (h, radius);

    // One buffer serves both directions, so it is sized for the longer side: 100 x 40 ARGB needs
    // 101 * 4 = 404 entries.
    std::vector<int> sums ((size_t) ((juce::jmax (w, h) + 1) * channels));
    const int n = juce::jmax (1, passes);

    for (int y = 0; y < h; ++y)
        for (int p = 0; p < n; ++p)
            boxPass (data.getLinePointer (y), w, channels, channels, -1, 1.0f, false,
                     columns.first, columns.last, columns.reciprocal, sums);

    // The gain compounds over the passes: 1.5 in two passes multiplies alpha by 2.25, apart from
    // rounding, which is why these passes limit to 255. The horizontal ones only average and
    // cannot exceed it.
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < n; ++p)
            boxPass (data.getPixelPointer (x, 0), h, data.lineStride, channels, alphaChannel, gain, true,
                     rows.first, rows.last, rows.reciprocal, sums);

    cachedWidth = w;
    cachedHeight = h;
    cachedRadius = radius;
    cachedPixelStride = channels;
}

void BlurEffect::applyEffect (juce::Image& sourceImage, juce::Graphics& g, float, float alpha)
{
    if (sourceImage.isNull())
        return;
    // Plain juce::Image copies share their pixels, so a real copy is needed to keep the source
    // unblurred.
    auto copy = sourceImage.createCopy();
    blur (copy);
    g.setOpacity (alpha);
    g.drawImageAt (copy, 0, 0);
}

} // namespace Zo::Pim

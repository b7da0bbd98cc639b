/*
 * Splits a picture into its channels, runs each through its own LanczosResampler and packs the
 * results into a new image. Source rows go in one at a time: colours are divided by alpha, scaled
 * to 0 .. 1 and put into the resamplers. After each row the output rows that have become complete
 * are drained, turned back into bytes and multiplied by alpha again, so few rows wait in the
 * resamplers. A resampler failure, or fewer output rows than asked for, gives a null image.
 */
#include "toolkit/core/ImageResampling.h"
#include "toolkit/core/LanczosResampler.h"

#include <array>
#include <vector>

namespace Zo::Pim
{

namespace
{
    constexpr int maxSourceSize = 16384;
    constexpr int fromLinearSize = 4096;

    // Maps a level in 4096ths to the nearest byte: entry 2048 holds 255 * 2048 / 4096 + 0.5 = 128.
    // The table is built once, on the first call; initialisation of a local static is thread-safe.
    const std::array<uint8_t, fromLinearSize>& fromLinearTable()
    {
        static const auto table = [] {
            std::array<uint8_t, fromLinearSize> t {};
            for (int i = 0; i < fromLinearSize; ++i)
                t[static_cast<std::size_t> (i)] = static_cast<uint8_t> (juce::jlimit (0, 255, static_cast<int> (255.0 * i / fromLinearSize + 0.5)));
            return t;
        }();
        return table;
    }

    int channelCount (juce::Image::PixelFormat format)
    {
        switch (format)
        {
            case juce::Image::RGB:
                return 3;
            case juce::Image::ARGB:
                return 4;
            default:
                return 1;
        }
    }
} // namespace

juce::Image resampleImage (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};
    if (std::max (source.getWidth(), source.getHeight()) > maxSourceSize)
        return {};

    const auto format = source.getFormat();
    const int channels = channelCount (format);
    const bool hasAlpha = format == juce::Image::ARGB;
    const int alphaChannel = 3; // the fourth byte of a premultiplied ARGB pixel
    const int srcWidth = source.getWidth();
    const int srcHeight = source.getHeight();

    // Left uncleared, since it is returned only when all its rows have been written.
    juce::Image result (format, width, height, false);

    auto weights = LanczosResampler::makeWeights (srcWidth, srcHeight, width, height);
    // One resampler per channel, because each keeps its own pending rows; the weights depend on
    // the sizes alone and are computed once for all.
    std::vector<LanczosResampler> resamplers;
    resamplers.reserve (static_cast<std::size_t> (channels));
    for (int c = 0; c < channels; ++c)
        resamplers.emplace_back (srcWidth, srcHeight, width, height, weights);

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    const auto& fromLinear = fromLinearTable();

    std::vector<uint8_t> straight (static_cast<std::size_t> (srcWidth * channels));
    std::vector<std::vector<float>> channelRows (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (srcWidth)));
    int nextResultRow = 0;

    for (int y = 0; y < srcHeight; ++y)
    {
        const uint8_t* line = in.getLinePointer (y);
        for (int x = 0; x < srcWidth; ++x)
            for (int c = 0; c < channels; ++c)
                straight[static_cast<std::size_t> (x * channels + c)] = line[x * in.pixelStride + c];

        if (hasAlpha)
        {
            for (int x = 0; x < srcWidth; ++x)
            {
                uint8_t* px = straight.data() + x * channels;
                const int alpha = px[alphaChannel];
                if (alpha == 255)
                    continue;
                // A colour of 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 would divide
                // by zero, and a colour byte above its alpha would exceed 255 without the limit.
                for (int c = 0; c < alphaChannel; ++c)
                    px[c] = alpha == 0 ? 0 : static_cast<uint8_t> (std::min (px[c] * 255 / alpha, 255));
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            auto& row = channelRows[static_cast<std::size_t> (c)];
            // Colour bytes are taken as linear (gamma 1), like alpha.
            for (int x = 0; x < srcWidth; ++x)
                row[static_cast<std::size_t> (x)] = straight[static_cast<std::size_t> (x * channels + c)] * (1.0f / 255.0f);
            if (resamplers[static_cast<std::size_t> (c)].putRow (row.data()) != LanczosResampler::Status::ok)
                return {};
        }

        // Enlarging can complete several output rows per source row, shrinking often none.
        for (;;)
        {
            std::array<const float*, 4> rows {};
            for (int c = 0; c < channels; ++c)
                rows[static_cast<std::size_t> (c)] = resamplers[static_cast<std::size_t> (c)].getNextRow();
            // The channels share weights and have received equally many rows, so they run dry
            // together and the first one answers for all.
            if (rows[0] == nullptr)
                break;

            uint8_t* dest = out.getLinePointer (nextResultRow++);
            for (int x = 0; x < width; ++x)
            {
                uint8_t* px = dest + x * out.pixelStride;
                for (int c = 0; c < channels; ++c)
                {
                    const float v = rows[static_cast<std::size_t> (c)][x];
                    // A colour v of 1 gives index 4096, one past the table, so it is limited to
                    // 4095, whose entry is still 255.
                    px[c] = (hasAlpha && c == alphaChannel)
                                ? static_cast<uint8_t> (juce::jlimit (0, 255, static_cast<int> (255.0f * v + 0.5f)))
                                : fromLinear[static_cast<std::size_t> (juce::jlimit (0, fromLinearSize - 1, static_cast<int> (4096.0f * v + 0.5f)))];
                }
                if (hasAlpha)
                {
                    const int alpha = px[alphaChannel];
                    // Opaque pixels are skipped because the shift divides by 256: a full 255 would
                    // come out as (255 * 255 + 127) >> 8 = 254.
                    if (alpha != 255)
                        for (int c = 0; c < alphaChannel; ++c)
                            px[c] = alpha == 0 ? 0 : static_cast<uint8_t> ((px[c] * alpha + 127) >> 8);
                }
            }
        }
    }

    return nextResultRow == height ? result : juce::Image();
}

} // namespace Zo::Pim

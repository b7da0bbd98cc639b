#include "toolkit/core/SafeImage.h"

#include "toolkit/core/RegularFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace Zo::Pim
{

namespace
{
    struct MemoryReader
    {
        const unsigned char* data;
        size_t size;
        size_t at;
    };

    void readFromMemory (png_structp png, png_bytep out, png_size_t count)
    {
        auto* reader = static_cast<MemoryReader*> (png_get_io_ptr (png));
        if (count > reader->size - reader->at)
            png_error (png, "the data ends early");
        std::memcpy (out, reader->data + reader->at, count);
        reader->at += count;
    }

    [[noreturn]] void onError (png_structp png, png_const_charp)
    {
        png_longjmp (png, 1);
    }

    void onWarning (png_structp, png_const_charp) {}

    // libpng leaves this function by longjmp on any error, so nothing in it
    // may own a C++ object with a destructor.
    bool decodesCleanly (const unsigned char* data, size_t size)
    {
        MemoryReader reader { data, size, 0 };
        png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png == nullptr)
            return false;
        png_infop info = png_create_info_struct (png);
        if (info == nullptr)
        {
            png_destroy_read_struct (&png, nullptr, nullptr);
            return false;
        }
        png_bytep volatile row = nullptr;
        if (setjmp (png_jmpbuf (png)) != 0)
        {
            png_free (png, row);
            png_destroy_read_struct (&png, &info, nullptr);
            return false;
        }

        png_set_read_fn (png, &reader, readFromMemory);
        png_set_user_limits (png, maxImageSide, maxImageSide);
        png_read_info (png, info);
        const auto width = png_get_image_width (png, info);
        const auto height = png_get_image_height (png, info);
        if ((int64_t) width * (int64_t) height > maxImagePixels)
            png_error (png, "the image is too large");

        const auto passes = png_set_interlace_handling (png);
        png_read_update_info (png, info);
        row = static_cast<png_bytep> (png_malloc (png, png_get_rowbytes (png, info)));
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row (png, row, nullptr);
        png_read_end (png, nullptr);

        png_free (png, row);
        png_destroy_read_struct (&png, &info, nullptr);
        return true;
    }

    bool looksLikePng (const void* data, size_t size)
    {
        return size >= 8 && png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) == 0;
    }

    bool isWithinImageBounds (int64_t width, int64_t height)
    {
        return width > 0 && height > 0 && width <= maxImageSide && height <= maxImageSide && width * height <= maxImagePixels;
    }

    //==========================================================================
    // JPEG: JUCE's reader lets libjpeg carry on after an error (its error
    // handler returns), which libjpeg does not allow for, and sizes its image
    // from the header unchecked. The same steps are run here first, leaving
    // by longjmp on the first error, with the scans and memory bounded.
    struct JpegErrors
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // A progressive JPEG may hold any number of scans, each a pass over the
    // whole image; encoders write at most a few dozen.
    constexpr int maxJpegScans = 500;

    [[noreturn]] void onJpegError (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
    }

    // A warning is data libjpeg had to make up (cut or corrupt data): such
    // an image is refused as a damaged PNG is.
    void onJpegMessage (j_common_ptr info, int level)
    {
        if (level < 0)
            onJpegError (info);
    }

    void onJpegOutput (j_common_ptr) {}

    void onJpegProgress (j_common_ptr info)
    {
        if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxJpegScans)
            onJpegError (info);
    }

    // libjpeg leaves this function by longjmp on any error, so nothing in it
    // may own a C++ object with a destructor.
    bool jpegDecodesCleanly (const unsigned char* data, size_t size)
    {
        jpeg_decompress_struct info;
        std::memset (&info, 0, sizeof (info));
        JpegErrors errors;
        jpeg_progress_mgr progress;
        std::memset (&progress, 0, sizeof (progress));
        progress.progress_monitor = onJpegProgress;

        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = onJpegError;
        errors.manager.emit_message = onJpegMessage;
        errors.manager.output_message = onJpegOutput;
        if (setjmp (errors.jump) != 0)
        {
            jpeg_destroy_decompress (&info);
            return false;
        }

        jpeg_create_decompress (&info);
        info.progress = &progress;
        info.mem->max_memory_to_use = 8 * (long) maxImagePixels;
        jpeg_mem_src (&info, data, (unsigned long) size);
        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || ! isWithinImageBounds (info.image_width, info.image_height))
            onJpegError (reinterpret_cast<j_common_ptr> (&info));

        // As JUCE asks: its own output size, then RGB.
        jpeg_calc_output_dimensions (&info);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress (&info);
        JSAMPARRAY row = (*info.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&info), JPOOL_IMAGE,
                                                    info.output_width * (JDIMENSION) info.output_components, 1);
        while (info.output_scanline < info.output_height)
            if (jpeg_read_scanlines (&info, row, 1) != 1)
                onJpegError (reinterpret_cast<j_common_ptr> (&info));
        jpeg_finish_decompress (&info);
        jpeg_destroy_decompress (&info);
        return true;
    }

    //==========================================================================
    // GIF: JUCE's decoder indexes its tables and palette with codes from the
    // file unchecked (a code size above 12 writes past its table, a code
    // beyond the palette reads past it, an image 0 pixels wide is written
    // without end), so GIFs are decoded here instead: the first image, with
    // its transparent colour, as JUCE would give it.
    class GifReader
    {
    public:
        GifReader (const unsigned char* d, size_t n) : data (d), size (n) {}

        juce::Image read()
        {
            if (size < 13 || (std::memcmp (data, "GIF87a", 6) != 0 && std::memcmp (data, "GIF89a", 6) != 0))
                return {};
            at = 10;
            const auto screenFlags = data[at];
            at = 13;
            std::vector<juce::Colour> globalPalette;
            if ((screenFlags & 0x80) != 0 && ! readPalette (2 << (screenFlags & 7), globalPalette))
                return {};

            int transparent = -1;
            while (at < size)
            {
                const auto introducer = data[at++];
                if (introducer == ';')
                    return {};
                if (introducer == '!')
                {
                    if (at >= size)
                        return {};
                    const auto label = data[at++];
                    if (label == 0xf9 && at < size && data[at] >= 4 && at + 4 < size && (data[at + 1] & 1) != 0)
                        transparent = data[at + 4];
                    if (! skipSubBlocks())
                        return {};
                    continue;
                }
                if (introducer != ',')
                    continue; // JUCE passes over stray bytes between blocks.
                return readImage (globalPalette, transparent);
            }
            return {};
        }

    private:
        bool readPalette (int entries, std::vector<juce::Colour>& palette)
        {
            if (size - at < (size_t) entries * 3)
                return false;
            palette.clear();
            for (int i = 0; i < entries; ++i, at += 3)
                palette.push_back (juce::Colour (data[at], data[at + 1], data[at + 2]));
            return true;
        }

        bool skipSubBlocks()
        {
            while (at < size)
            {
                const auto length = data[at++];
                if (length == 0)
                    return true;
                if (size - at < length)
                    return false;
                at += length;
            }
            return false;
        }

        juce::Image readImage (std::vector<juce::Colour> palette, int transparent)
        {
            if (size - at < 10)
                return {};
            const int width = data[at + 4] | (data[at + 5] << 8);
            const int height = data[at + 6] | (data[at + 7] << 8);
            const auto flags = data[at + 8];
            at += 9;
            if (! isWithinImageBounds (width, height))
                return {};
            if ((flags & 0x80) != 0 && ! readPalette (2 << (flags & 7), palette))
                return {};
            if (at >= size)
                return {};
            const int minimumCodeSize = data[at++];
            if (minimumCodeSize < 1 || minimumCodeSize > 8)
                return {};

            std::vector<unsigned char> codes;
            while (at < size && data[at] != 0)
            {
                const auto length = data[at++];
                const auto available = std::min<size_t> (length, size - at);
                codes.insert (codes.end(), data + at, data + at + available);
                at += available;
            }

            juce::Image image (transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
            image.getProperties()->set ("originalImageHadAlpha", transparent >= 0);
            if (transparent >= 0 && transparent < (int) palette.size())
                palette[(size_t) transparent] = juce::Colours::transparentBlack;
            palette.resize (256, transparent >= 0 ? juce::Colours::transparentBlack : juce::Colours::black);

            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            const bool interlaced = (flags & 0x40) != 0;
            int x = 0, y = 0, pass = 0;
            const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
            const auto put = [&] (int index) {
                if (y >= height)
                    return false;
                pixels.setPixelColour (x, y, palette[(size_t) index]);
                if (++x < width)
                    return true;
                x = 0;
                y += interlaced ? steps[pass] : 1;
                while (interlaced && y >= height && ++pass < 4)
                    y = starts[pass];
                return y < height;
            };
            // An image its data does not fill is damaged.
            decodeLzw (codes, minimumCodeSize, put);
            return y >= height ? image : juce::Image();
        }

        // Plain LZW as GIF writes it, with a table of at most 4096 codes;
        // stops at the end code, at the end of the data, at a code not yet
        // in the table and when the image is full.
        template <typename Put>
        static void decodeLzw (const std::vector<unsigned char>& codes, int minimumCodeSize, Put&& put)
        {
            constexpr int maxCodes = 4096;
            const int clear = 1 << minimumCodeSize, end = clear + 1;
            std::vector<uint16_t> prefix (maxCodes), length (maxCodes);
            std::vector<unsigned char> suffix (maxCodes), first (maxCodes), run (maxCodes);
            for (int c = 0; c < clear; ++c)
            {
                suffix[(size_t) c] = first[(size_t) c] = (unsigned char) c;
                length[(size_t) c] = 1;
            }
            int codeSize = minimumCodeSize + 1, next = end + 1, previous = -1;
            size_t bit = 0;
            const size_t totalBits = codes.size() * 8;

            while (bit + (size_t) codeSize <= totalBits)
            {
                int code = 0;
                for (int k = 0; k < codeSize; ++k, ++bit)
                    code |= ((codes[bit >> 3] >> (bit & 7)) & 1) << k;

                if (code == clear)
                {
                    codeSize = minimumCodeSize + 1;
                    next = end + 1;
                    previous = -1;
                    continue;
                }
                if (code == end)
                    return;
                if (previous < 0 ? code >= clear : code > next)
                    return;

                if (previous >= 0 && next < maxCodes)
                {
                    // A code one beyond the table (KwKwK) stands for the
                    // previous string and its own first byte.
                    const auto base = (size_t) previous;
                    prefix[(size_t) next] = (uint16_t) previous;
                    suffix[(size_t) next] = code == next ? first[base] : first[(size_t) code];
                    first[(size_t) next] = first[base];
                    length[(size_t) next] = (uint16_t) (length[base] + 1);
                    ++next;
                    if (next == (1 << codeSize) && codeSize < 12)
                        ++codeSize;
                }
                else if (code == next)
                    return;

                // The string of the code, last byte first.
                const int n = length[(size_t) code];
                for (int c = code, i = n; --i >= 0; c = prefix[(size_t) c])
                    run[(size_t) i] = suffix[(size_t) c];
                for (int i = 0; i < n; ++i)
                    if (! put (run[(size_t) i]))
                        return;
                previous = code;
            }
        }

        const unsigned char* data;
        size_t size;
        size_t at = 0;
    };

    // JUCE asks its formats in this order, each by these bytes alone.
    enum class Format
    {
        none,
        png,
        jpeg,
        gif
    };

    Format formatAsJuceSeesIt (const unsigned char* data, size_t size)
    {
        if (size <= 4)
            return Format::none;
        if (data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
            return Format::png;
        if (size >= 24 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
            return Format::jpeg;
        if (data[0] == 'G' && data[1] == 'I' && data[2] == 'F')
            return Format::gif;
        return Format::none;
    }
} // namespace

bool isPngIntact (const void* data, size_t size)
{
    return data != nullptr && looksLikePng (data, size) && decodesCleanly (static_cast<const unsigned char*> (data), size);
}

juce::Image loadImageSafely (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || (int64_t) size > maxImageFileBytes)
        return {};
    const auto* bytes = static_cast<const unsigned char*> (data);
    // Each decoder of JUCE's is given only what the same steps here have
    // read to its end: JUCE takes any data whose bytes 1 to 3 say "PNG" for
    // a PNG, however damaged its signature.
    juce::MemoryInputStream stream (data, size, false);
    switch (formatAsJuceSeesIt (bytes, size))
    {
        case Format::png:
            return looksLikePng (data, size) && decodesCleanly (bytes, size) ? juce::PNGImageFormat().decodeImage (stream) : juce::Image();
        case Format::jpeg:
            return jpegDecodesCleanly (bytes, size) ? juce::JPEGImageFormat().decodeImage (stream) : juce::Image();
        case Format::gif:
            return GifReader (bytes, size).read();
        case Format::none:
            break;
    }
    return {};
}

juce::Image loadImageSafely (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    if (total > maxImageFileBytes)
        return {};
    juce::MemoryBlock data;
    if (total >= 0)
    {
        data.setSize ((size_t) total);
        if (total > 0 && stream.read (data.getData(), (int) total) != (int) total)
            return {};
    }
    else if (stream.readIntoMemoryBlock (data, maxImageFileBytes + 1) > (size_t) maxImageFileBytes)
        return {};
    return loadImageSafely (data.getData(), data.getSize());
}

juce::Image loadImageFileSafely (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxImageFileBytes, data))
        return {};
    return loadImageSafely (data.getData(), data.getSize());
}

} // namespace Zo::Pim

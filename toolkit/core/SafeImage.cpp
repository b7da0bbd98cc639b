#include "toolkit/core/SafeImage.h"

#include "toolkit/core/RegularFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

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
} // namespace

bool isPngIntact (const void* data, size_t size)
{
    return data != nullptr && looksLikePng (data, size) && decodesCleanly (static_cast<const unsigned char*> (data), size);
}

juce::Image loadImageSafely (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || (int64_t) size > maxImageFileBytes)
        return {};
    // JUCE asks each format in turn; a PNG whose signature is damaged is
    // no PNG to JUCE either.
    if (looksLikePng (data, size) && ! decodesCleanly (static_cast<const unsigned char*> (data), size))
        return {};
    return juce::ImageFileFormat::loadFrom (data, size);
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

#include "toolkit/layout/BoundedDrawable.h"

#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/SafeImage.h"

namespace Zo::PimLayout
{

std::unique_ptr<juce::Drawable> createBoundedDrawable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    if (const auto image = Zo::Pim::loadImageSafely (data, size); image.isValid())
        return std::make_unique<juce::DrawableImage> (image);
    if ((int64_t) size > maxDrawingBytes)
        return nullptr;
    const auto xml = Zo::Pim::parseBoundedXml (data, size);
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createBoundedDrawable (juce::InputStream& stream)
{
    juce::MemoryBlock data;
    const auto limit = std::max<int64_t> (maxDrawingBytes, Zo::Pim::maxImageFileBytes);
    if (stream.getTotalLength() > limit || stream.readIntoMemoryBlock (data, (ssize_t) limit + 1) > (size_t) limit)
        return nullptr;
    return createBoundedDrawable (data.getData(), data.getSize());
}

} // namespace Zo::PimLayout

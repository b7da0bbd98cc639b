/*
 * Passes numbered image requests from one producer to one consumer through a fixed ring, and fans
 * converted images out to the listeners.
 */
#include "toolkit/layout/OpenGLImageConverter.h"

namespace Zo::PimLayout
{

bool OpenGLImageConverter::offer (juce::int64 requestId, const juce::Image& image)
{
    // AbstractFifo keeps one slot free, so at most 63 requests wait.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;
    auto& slot = requests[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2];
    slot.id = requestId;
    slot.image = image;
    return true;
}

bool OpenGLImageConverter::takeRequest (juce::int64& requestId, juce::Image& image)
{
    const auto scope = fifo.read (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;
    auto& slot = requests[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2];
    requestId = slot.id;
    image = std::move (slot.image);
    slot.image = {};
    return true;
}

void OpenGLImageConverter::deliver (const juce::Image& converted, juce::int64 requestId)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->imageConverted (converted, requestId);
        // A callback may remove listeners: if i is 4 and two remain, the next pass reads index 1.
        i = juce::jmin (i, listeners.size());
    }
}

} // namespace Zo::PimLayout

#include "toolkit/core/RegularFile.h"

#include <sys/stat.h>

namespace Zo::Pim
{

bool isRegularFile (const juce::File& file, int64_t maxBytes)
{
    if (file == juce::File())
        return false;
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode) && (int64_t) info.st_size <= maxBytes;
}

} // namespace Zo::Pim

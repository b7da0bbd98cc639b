/*
 * Maps a parameter between 0..1 and a logarithmic range: the constructor takes the base-10
 * logarithm of max / min once, and both conversions scale by it, so each undoes the other.
 */
#include "toolkit/core/DataFilter.h"

#include <cmath>

namespace Zo::Pim::DataFilter
{

namespace Details
{
    FloatConverterLogNorm::FloatConverterLogNorm (float min, float max)
        : minimum (min), span (max - min), logRatio (std::log10 (max / min))
    {
    }

    std::unique_ptr<FloatConverter> FloatConverterLogNorm::clone() const
    {
        return std::make_unique<FloatConverterLogNorm> (*this);
    }

    // With 20 and 20000, logRatio is 3, so 0.5 gives 20 * 10^1.5, about 632.
    float FloatConverterLogNorm::convertFrom0To1 (float normalised) const
    {
        return minimum * std::pow (10.0f, normalised * logRatio);
    }

    float FloatConverterLogNorm::convertTo0To1 (float value) const
    {
        return std::log10 (value / minimum) / logRatio;
    }
} // namespace Details

std::unique_ptr<FloatConverter> makeLogNorm (float minimum, float maximum)
{
    return std::make_unique<Details::FloatConverterLogNorm> (minimum, maximum);
}

} // namespace Zo::Pim::DataFilter

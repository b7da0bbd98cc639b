#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <memory>

namespace Zo::Pim::DataFilter
{

/** Converts a parameter's value to and from the 0..1 range. */
class FloatConverter
{
public:
    virtual ~FloatConverter() = default;
    virtual std::unique_ptr<FloatConverter> clone() const = 0;
    virtual float convertFrom0To1 (float normalised) const = 0;
    virtual float convertTo0To1 (float value) const = 0;
};

namespace Details
{
    /** Logarithmic: equal steps of the normalised value are equal ratios of
        the value (minimum and maximum must be positive). */
    class FloatConverterLogNorm : public FloatConverter
    {
    public:
        FloatConverterLogNorm (float minimum, float maximum);

        std::unique_ptr<FloatConverter> clone() const override;
        float convertFrom0To1 (float normalised) const override;
        float convertTo0To1 (float value) const override;

    private:
        float minimum;
        float span;
        float logRatio;
    };
} // namespace Details

std::unique_ptr<FloatConverter> makeLogNorm (float minimum, float maximum);

} // namespace Zo::Pim::DataFilter

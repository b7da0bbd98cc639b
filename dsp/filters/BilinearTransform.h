#pragma once

namespace Zo::Lor::TK
{

/*  Bilinear transform of analog prototypes of order 1 to 4:
    s = K (1 - z^-1) / (1 + z^-1) with K = 2 * sampleRate, no pre-warping.

    The prototype is H(s) = (B0 + B1 s + ... + BN s^N) / (A0 + A1 s + ... + AN s^N)
    (ascending powers). Each function writes the digital numerator b[0 .. N]
    and denominator a[1 .. N] (stored from index 0), all divided by the digital
    a0, which is therefore 1 and not stored.

    The zero-pole forms take frequencies in Hz: H(s) = g (s + wz1) ... / ((s + wp1) ...),
    w = 2 pi f.

    Pure functions: real-time safe.
*/

void bilinearTransform1 (float* b, float* a, float B0, float B1, float A0, float A1, float sampleRate) noexcept;
void bilinearTransform1 (double* b, double* a, double B0, double B1, double A0, double A1, float sampleRate) noexcept;

void bilinearTransform2 (float* b, float* a, float B0, float B1, float B2,
                         float A0, float A1, float A2, float sampleRate) noexcept;
void bilinearTransform2 (double* b, double* a, double B0, double B1, double B2,
                         double A0, double A1, double A2, float sampleRate) noexcept;

void bilinearTransform3 (float* b, float* a, float B0, float B1, float B2, float B3,
                         float A0, float A1, float A2, float A3, float sampleRate) noexcept;
void bilinearTransform3 (double* b, double* a, double B0, double B1, double B2, double B3,
                         double A0, double A1, double A2, double A3, float sampleRate) noexcept;

void bilinearTransform4 (float* b, float* a, float B0, float B1, float B2, float B3, float B4,
                         float A0, float A1, float A2, float A3, float A4, float sampleRate) noexcept;
void bilinearTransform4 (double* b, double* a, double B0, double B1, double B2, double B3, double B4,
                         double A0, double A1, double A2, double A3, double A4, float sampleRate) noexcept;

void bilinearTransformZeroPole1 (float* b, float* a, float zero, float pole, float gain, float sampleRate) noexcept;
void bilinearTransformZeroPole1 (double* b, double* a, double zero, double pole, double gain, float sampleRate) noexcept;

void bilinearTransformZeroPole2 (float* b, float* a, float zero1, float zero2, float pole1, float pole2,
                                 float gain, float sampleRate) noexcept;
void bilinearTransformZeroPole2 (double* b, double* a, double zero1, double zero2, double pole1, double pole2,
                                 double gain, float sampleRate) noexcept;

void bilinearTransformZeroPole3 (float* b, float* a, float zero1, float zero2, float zero3,
                                 float pole1, float pole2, float pole3, float gain, float sampleRate) noexcept;
void bilinearTransformZeroPole3 (double* b, double* a, double zero1, double zero2, double zero3,
                                 double pole1, double pole2, double pole3, double gain, float sampleRate) noexcept;

void bilinearTransformZeroPole4 (float* b, float* a, float zero1, float zero2, float zero3, float zero4,
                                 float pole1, float pole2, float pole3, float pole4, float gain, float sampleRate) noexcept;
void bilinearTransformZeroPole4 (double* b, double* a, double zero1, double zero2, double zero3, double zero4,
                                 double pole1, double pole2, double pole3, double pole4, double gain, float sampleRate) noexcept;

} // namespace Zo::Lor::TK

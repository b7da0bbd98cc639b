#include "dsp/filters/BilinearTransform.h"

#include <array>
#include <cstddef>

namespace Zo::Lor::TK
{

namespace
{
    // Each row k holds the coefficients (in powers of z^-1) of
    // (1 - z^-1)^k (1 + z^-1)^(N - k), the image of s^k before scaling by K^k.
    template <int N>
    struct Expansion;

    template <>
    struct Expansion<1>
    {
        static constexpr int rows[2][2] = { { 1, 1 }, { 1, -1 } };
    };

    template <>
    struct Expansion<2>
    {
        static constexpr int rows[3][3] = { { 1, 2, 1 }, { 1, 0, -1 }, { 1, -2, 1 } };
    };

    template <>
    struct Expansion<3>
    {
        static constexpr int rows[4][4] = { { 1, 3, 3, 1 }, { 1, 1, -1, -1 }, { 1, -1, -1, 1 }, { 1, -3, 3, -1 } };
    };

    template <>
    struct Expansion<4>
    {
        static constexpr int rows[5][5] = { { 1, 4, 6, 4, 1 },
                                            { 1, 2, 0, -2, -1 },
                                            { 1, 0, -2, 0, 1 },
                                            { 1, -2, 0, 2, -1 },
                                            { 1, -4, 6, -4, 1 } };
    };

    template <int N, typename T>
    void transform (T* b, T* a, const std::array<T, N + 1>& B, const std::array<T, N + 1>& A, float sampleRate) noexcept
    {
        const T K = T (2) * T (sampleRate);

        std::array<T, N + 1> scaledB {}, scaledA {};
        T power = 1;
        for (int k = 0; k <= N; ++k)
        {
            scaledB[(std::size_t) k] = B[(std::size_t) k] * power;
            scaledA[(std::size_t) k] = A[(std::size_t) k] * power;
            power *= K;
        }

        std::array<T, N + 1> num {}, den {};
        for (int j = 0; j <= N; ++j)
            for (int k = 0; k <= N; ++k)
            {
                num[(std::size_t) j] += T (Expansion<N>::rows[k][j]) * scaledB[(std::size_t) k];
                den[(std::size_t) j] += T (Expansion<N>::rows[k][j]) * scaledA[(std::size_t) k];
            }

        const T d = den[0];
        for (int j = 0; j <= N; ++j)
            b[j] = num[(std::size_t) j] / d;
        for (int j = 1; j <= N; ++j)
            a[j - 1] = den[(std::size_t) j] / d;
    }

    template <typename T>
    constexpr T twoPi() noexcept
    {
        if constexpr (sizeof (T) == sizeof (float))
            return T (6.2831855f);
        else
            return T (6.283185307179586);
    }

    /** Coefficients (ascending powers of s) of scale * (s + w1)(s + w2)..., w = 2 pi f. */
    template <int N, typename T>
    std::array<T, N + 1> expandRoots (const std::array<T, N>& frequencies, T scale) noexcept
    {
        std::array<T, N + 1> c {};
        c[0] = scale;
        int degree = 0;
        for (int r = 0; r < N; ++r)
        {
            const T w = twoPi<T>() * frequencies[(std::size_t) r];
            // Multiply the polynomial of the given degree by (s + w).
            for (int k = degree + 1; k >= 0; --k)
                c[(std::size_t) k] = (k > 0 ? c[(std::size_t) k - 1] : T (0)) + w * c[(std::size_t) k];
            ++degree;
        }
        return c;
    }

    template <int N, typename T>
    void transformZeroPole (T* b, T* a, const std::array<T, N>& zeros, const std::array<T, N>& poles,
                            T gain, float sampleRate) noexcept
    {
        transform<N> (b, a, expandRoots<N> (zeros, gain), expandRoots<N> (poles, T (1)), sampleRate);
    }
} // namespace

void bilinearTransform1 (float* b, float* a, float B0, float B1, float A0, float A1, float sampleRate) noexcept
{
    transform<1, float> (b, a, { B0, B1 }, { A0, A1 }, sampleRate);
}

void bilinearTransform1 (double* b, double* a, double B0, double B1, double A0, double A1, float sampleRate) noexcept
{
    transform<1, double> (b, a, { B0, B1 }, { A0, A1 }, sampleRate);
}

void bilinearTransform2 (float* b, float* a, float B0, float B1, float B2,
                         float A0, float A1, float A2, float sampleRate) noexcept
{
    transform<2, float> (b, a, { B0, B1, B2 }, { A0, A1, A2 }, sampleRate);
}

void bilinearTransform2 (double* b, double* a, double B0, double B1, double B2,
                         double A0, double A1, double A2, float sampleRate) noexcept
{
    transform<2, double> (b, a, { B0, B1, B2 }, { A0, A1, A2 }, sampleRate);
}

void bilinearTransform3 (float* b, float* a, float B0, float B1, float B2, float B3,
                         float A0, float A1, float A2, float A3, float sampleRate) noexcept
{
    transform<3, float> (b, a, { B0, B1, B2, B3 }, { A0, A1, A2, A3 }, sampleRate);
}

void bilinearTransform3 (double* b, double* a, double B0, double B1, double B2, double B3,
                         double A0, double A1, double A2, double A3, float sampleRate) noexcept
{
    transform<3, double> (b, a, { B0, B1, B2, B3 }, { A0, A1, A2, A3 }, sampleRate);
}

void bilinearTransform4 (float* b, float* a, float B0, float B1, float B2, float B3, float B4,
                         float A0, float A1, float A2, float A3, float A4, float sampleRate) noexcept
{
    transform<4, float> (b, a, { B0, B1, B2, B3, B4 }, { A0, A1, A2, A3, A4 }, sampleRate);
}

void bilinearTransform4 (double* b, double* a, double B0, double B1, double B2, double B3, double B4,
                         double A0, double A1, double A2, double A3, double A4, float sampleRate) noexcept
{
    transform<4, double> (b, a, { B0, B1, B2, B3, B4 }, { A0, A1, A2, A3, A4 }, sampleRate);
}

void bilinearTransformZeroPole1 (float* b, float* a, float zero, float pole, float gain, float sampleRate) noexcept
{
    transformZeroPole<1, float> (b, a, { zero }, { pole }, gain, sampleRate);
}

void bilinearTransformZeroPole1 (double* b, double* a, double zero, double pole, double gain, float sampleRate) noexcept
{
    transformZeroPole<1, double> (b, a, { zero }, { pole }, gain, sampleRate);
}

void bilinearTransformZeroPole2 (float* b, float* a, float zero1, float zero2, float pole1, float pole2,
                                 float gain, float sampleRate) noexcept
{
    transformZeroPole<2, float> (b, a, { zero1, zero2 }, { pole1, pole2 }, gain, sampleRate);
}

void bilinearTransformZeroPole2 (double* b, double* a, double zero1, double zero2, double pole1, double pole2,
                                 double gain, float sampleRate) noexcept
{
    transformZeroPole<2, double> (b, a, { zero1, zero2 }, { pole1, pole2 }, gain, sampleRate);
}

void bilinearTransformZeroPole3 (float* b, float* a, float zero1, float zero2, float zero3,
                                 float pole1, float pole2, float pole3, float gain, float sampleRate) noexcept
{
    transformZeroPole<3, float> (b, a, { zero1, zero2, zero3 }, { pole1, pole2, pole3 }, gain, sampleRate);
}

void bilinearTransformZeroPole3 (double* b, double* a, double zero1, double zero2, double zero3,
                                 double pole1, double pole2, double pole3, double gain, float sampleRate) noexcept
{
    transformZeroPole<3, double> (b, a, { zero1, zero2, zero3 }, { pole1, pole2, pole3 }, gain, sampleRate);
}

void bilinearTransformZeroPole4 (float* b, float* a, float zero1, float zero2, float zero3, float zero4,
                                 float pole1, float pole2, float pole3, float pole4, float gain, float sampleRate) noexcept
{
    transformZeroPole<4, float> (b, a, { zero1, zero2, zero3, zero4 }, { pole1, pole2, pole3, pole4 }, gain, sampleRate);
}

void bilinearTransformZeroPole4 (double* b, double* a, double zero1, double zero2, double zero3, double zero4,
                                 double pole1, double pole2, double pole3, double pole4, double gain, float sampleRate) noexcept
{
    transformZeroPole<4, double> (b, a, { zero1, zero2, zero3, zero4 }, { pole1, pole2, pole3, pole4 }, gain, sampleRate);
}

} // namespace Zo::Lor::TK

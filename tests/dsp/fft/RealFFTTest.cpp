/*
 * Checks the one-call real FFT, the file that keeps its measured plans, the window functions, and
 * the allocation counter other tests rely on. A spectrum of N samples is packed in place: DC in
 * element 0, Nyquist in element 1, then real and imaginary parts of bins 1 to N/2 - 1, in a buffer
 * of N + 2 floats. FFTW's wisdom is shared by the whole process, so the tests that depend on it
 * install a file of their own, call releaseFFTMemory to forget what is in memory, and put the
 * previous path back at the end.
 */
#include "dsp/fft/RealFFT.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <fftw3.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::noise;
// Naive DFT into the packed layout, in double precision.
std::vector<double> referencePacked (const std::vector<float>& x)
{
    const auto n = static_cast<int> (x.size());
    std::vector<double> packed (static_cast<std::size_t> (n), 0.0);
    // Bins above n/2 are left out, since for real input they mirror the lower ones as complex
    // conjugates.
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (x[static_cast<std::size_t> (i)])
                   * std::polar (1.0, -2.0 * M_PI * k * i / n);
        // Bins 0 and n/2 are purely real and share the first two elements. For n = 8, bins 1 to 3
        // then fill elements 2 to 7.
        if (k == 0)
            packed[0] = sum.real();
        else if (k == n / 2)
            packed[1] = sum.real();
        else
        {
            packed[static_cast<std::size_t> (2 * k)] = sum.real();
            packed[static_cast<std::size_t> (2 * k + 1)] = sum.imag();
        }
    }
    return packed;
}

} // namespace

struct SignalCase
{
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    float (*sample) (int i);
    float dc, nyquist; // expected elements 0 and 1, times N where marked
    bool scaledByN;
};

TEST (RealFFT, KnownSignalsGiveThePackedLayout)
{
    // For N = 8 the constant 0.25 sums to a DC of 2, and the alternating signal puts 8 into the
    // Nyquist element.
    const SignalCase cases[] = {
        { "impulse", [] (int i) { return i == 0 ? 1.0f : 0.0f; }, 1.0f, 1.0f, false },
        { "constant", [] (int) { return 0.25f; }, 0.25f, 0.0f, true },
        { "alternating", [] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; }, 0.0f, 1.0f, true },
    };

    for (int n : { 2, 8, 64, 1024 })
    {
        RealFFT fft (n);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " N=" + std::to_string (n));
            // Prefilled with 99, so that the checks on elements N and N + 1 show that forward has
            // written them.
            std::vector<float> buffer (static_cast<std::size_t> (n + 2), 99.0f);
            for (int i = 0; i < n; ++i)
                buffer[static_cast<std::size_t> (i)] = c.sample (i);
            fft.forward (buffer.data());

            const float scale = c.scaledByN ? static_cast<float> (n) : 1.0f;
            EXPECT_NEAR (buffer[0], c.dc * scale, 1e-4f * n);
            EXPECT_NEAR (buffer[1], c.nyquist * scale, 1e-4f * n);
            for (int k = 1; k < n / 2; ++k)
            {
                // The impulse is recognised by the first letter of its name and has 1 in each real
                // part; the others have empty inner bins. A new case whose name starts with i
                // would be judged as an impulse.
                const float expectedRe = c.name[0] == 'i' ? 1.0f : 0.0f;
                EXPECT_NEAR (buffer[static_cast<std::size_t> (2 * k)], expectedRe, 1e-4f * n);
                EXPECT_NEAR (buffer[static_cast<std::size_t> (2 * k + 1)], 0.0f, 1e-4f * n);
            }
            // After forward, element N repeats the Nyquist term and element N + 1 is zero.
            EXPECT_FLOAT_EQ (buffer[static_cast<std::size_t> (n)], buffer[1]);
            EXPECT_EQ (buffer[static_cast<std::size_t> (n + 1)], 0.0f);
        }
    }
}

TEST (RealFFT, MatchesANaiveDft)
{
    for (int n : { 4, 16, 256, 1024 })
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, static_cast<unsigned> (n));
        const auto expected = referencePacked (x);
        std::vector<float> buffer (x);
        buffer.resize (static_cast<std::size_t> (n + 2));
        RealFFT (n).forward (buffer.data());
        // The bound grows with n because each bin sums n terms: at 1024 it is about 0.02.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (buffer[static_cast<std::size_t> (i)], expected[static_cast<std::size_t> (i)], 2e-5 * n);
    }
}

TEST (RealFFT, InverseOfForwardIsIdentityAtAnyAlignment)
{
    for (int n : { 64, 32768 })
    {
        RealFFT fft (n);
        const auto x = noise (n, 7);
        // Offsets of 0 to 3 floats: plans must serve storage that is only
        // float-aligned.
        for (int offset = 0; offset < 4; ++offset)
        {
            SCOPED_TRACE ("N=" + std::to_string (n) + " offset=" + std::to_string (offset));
            std::vector<float> storage (static_cast<std::size_t> (n + 2 + offset), 0.0f);
            float* buffer = storage.data() + offset;
            std::copy (x.begin(), x.end(), buffer);
            fft.forward (buffer);
            // The inverse divides by N itself, so the result is compared with x without scaling.
            fft.inverse (buffer);
            float maxError = 0.0f;
            for (int i = 0; i < n; ++i)
                maxError = std::max (maxError, std::abs (buffer[i] - x[static_cast<std::size_t> (i)]));
            EXPECT_LT (maxError, 1e-5f);
        }
    }
}

TEST (RealFFT, InverseTreatsDcAndNyquistAsReal)
{
    // Element 1 holds the Nyquist term and element N + 1 is garbage: neither
    // may act as an imaginary part.
    const int n = 16;
    RealFFT fft (n);
    std::vector<float> buffer (n + 2, 0.0f);
    buffer[0] = static_cast<float> (n); // DC of 1
    buffer[1] = static_cast<float> (n); // Nyquist of 1
    buffer[n + 1] = 12345.0f;
    fft.inverse (buffer.data());
    // Even samples get 1 + 1 = 2 and odd samples 1 - 1 = 0.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (buffer[static_cast<std::size_t> (i)], 1.0f + (i % 2 == 0 ? 1.0f : -1.0f), 1e-5f) << i;
}

TEST (RealFFT, TransformsAllocateNothing)
{
    // Every power of two the convolvers, analysers and designers use; FFTW
    // plans that buffer internally would allocate inside each call.
    for (int32_t n = 2; n <= (1 << 17); n *= 2)
    {
        RealFFT fft (n);
        std::vector<float> buffer (static_cast<std::size_t> (n) + 3, 0.5f); // room for an unaligned call too
        // A new guard for each size, made after planning and after the buffer, which may both
        // allocate.
        Zo::Testing::AllocationGuard guard;
        fft.forward (buffer.data());
        fft.inverse (buffer.data());
        fft.forward (buffer.data() + 1); // the unaligned plans as well
        fft.inverse (buffer.data() + 1);
        EXPECT_EQ (guard.count(), 0) << n;
    }
}

TEST (RealFFT, ReleasingMemoryKeepsLiveInstancesWorking)
{
    RealFFT live (512);
    {
        // Destroyed at once, so that its plans have no user left when the memory is released,
        // while those of live are still needed.
        RealFFT gone (1024);
    }
    releaseFFTMemory();
    const auto x = noise (512, 3);
    std::vector<float> buffer (x);
    buffer.resize (514);
    live.forward (buffer.data());
    live.inverse (buffer.data());
    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR (buffer[static_cast<std::size_t> (i)], x[static_cast<std::size_t> (i)], 1e-5f);

    RealFFT again (1024); // planned anew after its plans were freed
    std::vector<float> impulse (1026, 0.0f);
    impulse[0] = 1.0f;
    again.forward (impulse.data());
    // An impulse has 1 in the real part of each bin, and element 700 is the real part of bin 350.
    EXPECT_FLOAT_EQ (impulse[700], 1.0f);
}

//==============================================================================
namespace
{
// A wisdom file of the test's own; the previous one is chosen again after.
struct PrivateWisdomFile
{
    // The process id keeps test processes that run at the same time away from each other's file.
    std::string path = (std::filesystem::temp_directory_path()
                        / ("qel-fft-wisdom-test-" + std::to_string (static_cast<long> (::getpid()))))
                           .string();
    // Initialised before the constructor body runs, and so still sees the path that was set before
    // this object changed it.
    std::string previous = getFFTWisdomFile();

    PrivateWisdomFile()
    {
        std::filesystem::remove (path);
        setFFTWisdomFile (path);
    }
    ~PrivateWisdomFile()
    {
        // Forgets the wisdom gained during the test before the previous file is chosen, so that it
        // isn't carried over into that file.
        releaseFFTMemory();
        setFFTWisdomFile (previous);
        std::filesystem::remove (path);
    }

    // Returns the raw bytes, or an empty string when the file can't be opened.
    std::string read() const
    {
        std::ifstream file (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    }
    // Replaces the whole file. The stream closes on return, so the contents can be read back by
    // the next step.
    void write (const std::string& contents) const
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << contents;
    }
};

// Whether FFTW can plan size n from the wisdom it holds now, measuring nothing.
bool wisdomKnows (int n)
{
    // Two floats more than n, because an in-place real transform returns n/2 + 1 complex values.
    auto* buffer = fftwf_alloc_real (static_cast<std::size_t> (n) + 2);
    // With FFTW_WISDOM_ONLY the planner returns null instead of measuring when it holds no wisdom
    // that fits this size and these flags.
    auto plan = fftwf_plan_dft_r2c_1d (n, buffer, reinterpret_cast<fftwf_complex*> (buffer),
                                       FFTW_MEASURE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING | FFTW_NO_INDIRECT_OP
                                           | FFTW_WISDOM_ONLY);
    const bool known = plan != nullptr;
    if (plan != nullptr)
        fftwf_destroy_plan (plan);
    fftwf_free (buffer);
    return known;
}

// Forgets the wisdom in memory, then plans one other size: the file is read.
void forgetAndReadTheFile()
{
    releaseFFTMemory();
    // The size must differ from the one under test: planning 1152 here would measure it if the
    // file were unusable, and wisdomKnows would then be true anyway.
    RealFFT probe (80);
}

// Transforms noise forward and back and compares it with the input. It returns a bool so that
// callers can attach the check to their own trace.
bool roundTripIsIdentity (RealFFT& fft)
{
    const int n = fft.getSize();
    const auto x = noise (n, 11);
    std::vector<float> buffer (x);
    buffer.resize (static_cast<std::size_t> (n) + 2);
    fft.forward (buffer.data());
    fft.inverse (buffer.data());
    for (int i = 0; i < n; ++i)
        if (std::abs (buffer[static_cast<std::size_t> (i)] - x[static_cast<std::size_t> (i)]) > 1e-5f)
            return false;
    return true;
}
} // namespace

TEST (RealFFT, MeasuredPlansAreKeptInTheWisdomFileForTheNextProcess)
{
    PrivateWisdomFile wisdom;
    releaseFFTMemory();
    {
        // 1152 is 128 * 9, a size that the power-of-two tests don't plan.
        RealFFT fft (1152);
        EXPECT_TRUE (roundTripIsIdentity (fft));
    }
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the header.
    EXPECT_EQ (wisdom.read().rfind ("qel3-fft-wisdom 1 ", 0), 0u);

    releaseFFTMemory();
    // Without this check the last one could pass on wisdom that had never left memory.
    EXPECT_FALSE (wisdomKnows (1152)); // forgotten, as by a new process
    forgetAndReadTheFile();
    EXPECT_TRUE (wisdomKnows (1152));
}

TEST (RealFFT, DamagedWisdomFilesAreIgnoredAndReplaced)
{
    PrivateWisdomFile wisdom;
    releaseFFTMemory();
    {
        RealFFT fft (1152);
    }
    const std::string good = wisdom.read();
    // The changes below cut and flip bytes at positions inside the file, so it must have a header
    // and a body to damage.
    ASSERT_GT (good.size(), 40u);
    // First byte after the header line, where the wisdom itself begins.
    const auto body = good.find ('\n') + 1;

    struct Damage
    {
        const char* name;
        // Takes the contents by value, so that each kind of damage starts from an intact copy of
        // good.
        std::function<std::string (std::string)> apply;
    };
    const Damage damages[] = {
        { "empty", [] (std::string) { return std::string(); } },
        { "cut in half", [] (std::string f) { return f.substr (0, f.size() / 2); } },
        { "header only", [body] (std::string f) { return f.substr (0, body); } },
        { "a byte of the wisdom flipped",
          [body] (std::string f) {
              // Flips one bit in the middle of the body and leaves header and length as they were.
              f[body + (f.size() - body) / 2] ^= 0x04;
              return f;
          } },
        { "a byte of the checksum flipped",
          [] (std::string f) {
              // The first space is at index 15. Searching from 16 finds the second at 17, so the
              // byte changed is the one at 18, directly after the prefix checked in the test
              // above.
              f[f.find (' ', 16) + 1] ^= 0x01;
              return f;
          } },
        { "garbage after it", [] (std::string f) { return f + "(fftw-3.3.10 fftwf_wisdom #x0 ))))"; } },
        { "no header", [body] (std::string f) { return f.substr (body); } },
        { "binary noise", [] (std::string) { return std::string (4096, '\xfe'); } },
        { "beyond the size limit", [] (std::string f) { return f + std::string (2 * 1024 * 1024, ' '); } },
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.name);
        wisdom.write (damage.apply (good));
        forgetAndReadTheFile();
        EXPECT_FALSE (wisdomKnows (1152)); // nothing of it was taken in

        RealFFT fft (1152); // measured again, and the file replaced
        EXPECT_TRUE (roundTripIsIdentity (fft));
        // Forgets the plan just measured and reads the file again, so the next check passes only
        // if a usable file was written in place of the damaged one.
        forgetAndReadTheFile();
        EXPECT_TRUE (wisdomKnows (1152));
        wisdom.write (good);
    }
}

TEST (RealFFT, WithoutAWisdomFilePlansAreStillMade)
{
    PrivateWisdomFile wisdom;
    // No folder can be created under /proc, so that path can be neither read nor written; planning
    // must go on regardless.
    for (const std::string path : { "", "/proc/qel-no-such-folder/wisdom" })
    {
        setFFTWisdomFile (path);
        releaseFFTMemory();
        RealFFT fft (96);
        EXPECT_TRUE (roundTripIsIdentity (fft)) << path;
    }
}

//==============================================================================
struct WindowCase
{
    const char* name;
    void (*apply) (float*, int32_t, WindowPart);
    WindowPart part;
    std::vector<float> expected;
};

TEST (Windows, ExampleValues)
{
    // The Hann window over 4 samples is 0.5 - 0.5 cos(2 pi i / 4), giving 0, 0.5, 1, 0.5; the
    // rising half of 2 is its first two values and the falling half its last two. The flat top
    // isn't normalised: its peak of 4.636 is the sum of its coefficients.
    const WindowCase cases[] = {
        { "Hann whole 4", applyHannWindow, WindowPart::Whole, { 0.0f, 0.5f, 1.0f, 0.5f } },
        { "Hann rising 2", applyHannWindow, WindowPart::RisingHalf, { 0.0f, 0.5f } },
        { "Hann falling 2", applyHannWindow, WindowPart::FallingHalf, { 1.0f, 0.5f } },
        { "Hann unknown part acts as rising", applyHannWindow, static_cast<WindowPart> (7), { 0.0f, 0.5f } },
        { "Hamming whole 4", applyHammingWindow, WindowPart::Whole, { 0.08696f, 0.54348f, 1.0f, 0.54348f } },
        { "Blackman-Harris whole 4", applyBlackmanHarrisWindow, WindowPart::Whole, { 0.00006f, 0.21747f, 1.0f, 0.21747f } },
        { "Blackman-Harris falling 2", applyBlackmanHarrisWindow, WindowPart::FallingHalf, { 1.0f, 0.21747f } },
        { "flat top whole 4", applyFlatTopWindow, WindowPart::Whole, { 0.0f, -0.262f, 4.636f, -0.262f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The windows multiply the buffer, so a buffer of ones shows the window itself.
        std::vector<float> buffer (c.expected.size(), 1.0f);
        c.apply (buffer.data(), static_cast<int32_t> (buffer.size()), c.part);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            EXPECT_NEAR (buffer[i], c.expected[i], 1e-4f) << i;
    }
}

TEST (Windows, WholeWindowsArePeriodicWithThePeakAtTheMiddle)
{
    const int n = 64;
    for (auto apply : { applyHannWindow, applyHammingWindow, applyBlackmanHarrisWindow, applyFlatTopWindow })
    {
        std::vector<float> w (n, 1.0f);
        apply (w.data(), n, WindowPart::Whole);
        EXPECT_EQ (std::max_element (w.begin(), w.end()) - w.begin(), n / 2);
        // Sample i mirrors sample n - i, not n - 1 - i. Sample 0 has no partner, because sample 64
        // would already belong to the next period.
        for (int i = 1; i < n / 2; ++i)
            EXPECT_NEAR (w[static_cast<std::size_t> (i)], w[static_cast<std::size_t> (n - i)], 1e-5f);
    }
}

// Every sample of the cosine-sum windows against the textbook sum of
// cosines in double precision, over a long window and each part.
TEST (Windows, CosineSumWindowsMatchTheirDefinitionAtEverySample)
{
    struct Case
    {
        const char* name;
        void (*apply) (float*, int32_t, WindowPart);
        std::vector<double> terms; // a0 - a1 cos p + a2 cos 2p - ...
    };
    const Case cases[] = {
        { "Blackman-Harris", applyBlackmanHarrisWindow, { 0.35875, 0.48829, 0.14128, 0.01168 } },
        { "flat top", applyFlatTopWindow, { 1.0, 1.93, 1.29, 0.388, 0.028 } },
    };
    const int n = 4096;
    const double pi = 3.14159265358979323846;
    for (const auto& c : cases)
        for (const auto part : { WindowPart::Whole, WindowPart::RisingHalf, WindowPart::FallingHalf })
        {
            SCOPED_TRACE (std::string (c.name) + " part " + std::to_string (static_cast<int> (part)));
            std::vector<float> w (n, 1.0f);
            c.apply (w.data(), n, part);
            // The phase covers a full turn in a whole window but half a turn in either half
            // window, each over the same n samples. The falling half starts at pi, where the peak
            // lies.
            const double step = (part == WindowPart::Whole ? 2.0 : 1.0) * pi / n;
            const double offset = part == WindowPart::FallingHalf ? pi : 0.0;
            // The sum of the coefficients is the window's peak, so the tolerance follows its
            // height: about 9.3e-6 for the flat top.
            double scale = 0.0;
            for (double a : c.terms)
                scale += a;
            // Compares each seventh sample. 7 shares no factor with a power of two, so each
            // position within a group of 4, 8 or 16 samples gets checked.
            for (int i = 0; i < n; i += 7)
            {
                double expected = 0.0, sign = 1.0;
                // The terms alternate in sign. At phase 0 Blackman-Harris gives 0.35875 - 0.48829
                // + 0.14128 - 0.01168 = 0.00006, the first value in the example table.
                for (std::size_t m = 0; m < c.terms.size(); ++m, sign = -sign)
                    expected += sign * c.terms[m] * std::cos (static_cast<double> (m) * (step * i + offset));
                ASSERT_NEAR (w[static_cast<std::size_t> (i)], expected, 2e-6 * scale) << i;
            }
        }
}

TEST (AllocationGuard, SeesEveryAllocationEntryPointOfItsOwnThread)
{
    Zo::Testing::AllocationGuard guard;
    // volatile: the compiler may otherwise drop an allocation it can see freed.
    int* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (16);
    q = std::realloc (q, 32);
    std::free (q);
    // Each through a volatile pointer: a pair the compiler sees could be dropped.
    for (void* volatile r : { std::calloc (4, 4), ::memalign (64, 64), std::aligned_alloc (64, 64), ::valloc (16),
                              ::pvalloc (16) })
        std::free (r);
    void* volatile aligned = nullptr;
    ASSERT_EQ (::posix_memalign (const_cast<void**> (&aligned), 64, 100000), 0);
    std::free (aligned);
    // One each for new, malloc and realloc, five from the loop and one from posix_memalign;
    // releasing memory isn't counted.
    EXPECT_EQ (guard.count(), 9);
    EXPECT_EQ (guard.largest(), 100000u);

    // Starts at -1, so that a thread that never stored its count can't pass.
    int64_t elsewhere = -1;
    std::thread ([&elsewhere] {
        // A second guard on another thread, while the outer one is still alive, must count only
        // the malloc made here. The outer count was checked before, as starting a thread may
        // itself allocate.
        Zo::Testing::AllocationGuard own;
        void* volatile p = std::malloc (8);
        std::free (p);
        elsewhere = own.count();
    }).join();
    EXPECT_EQ (elsewhere, 1);
}

#include "dsp/fft/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace Zo::Lor::TK
{

// FFTW's planner is not thread-safe, and planning is slow, so plans are made
// once per size under one lock and shared by every RealFFT of that size.
// Executing a plan on new arrays is thread-safe and allocation-free.
struct RealFFT::Plans
{
    // Plans made on SIMD-aligned storage only run on storage of the same
    // alignment; a caller's buffer of another alignment goes through the
    // instance's own aligned scratch. Plans for unaligned storage were tried:
    // FFTW's solvers for them allocate inside some executions.
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    int alignmentOfPlanned = 0;
};

namespace
{
    // Both live until the process ends (never destroyed), so RealFFT objects
    // with static lifetime can still release their plans at exit.
    std::mutex& plannerLock()
    {
        static auto* lock = new std::mutex();
        return *lock;
    }

    std::map<int32_t, std::shared_ptr<const RealFFT::Plans>>& planCache()
    {
        static auto* cache = new std::map<int32_t, std::shared_ptr<const RealFFT::Plans>>();
        return *cache;
    }

    void destroyPlans (const RealFFT::Plans* plans)
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        for (auto plan : { plans->forward, plans->inverse })
            if (plan != nullptr)
                fftwf_destroy_plan (plan);
        delete plans;
    }

    //==========================================================================
    // Measured plans run up to about twice as fast as estimated ones but
    // take up to a second per size to make, so what FFTW learns is kept in a
    // file and read back by the next process: planning is paid once per
    // machine. The file is only a cache. One that is missing, cut short,
    // altered or from another version is passed over (its checksum and
    // length are checked before FFTW parses a byte of it) and replaced.
    constexpr const char* wisdomMagic = "qel3-fft-wisdom 1";
    constexpr std::uintmax_t maxWisdomFileBytes = 1024 * 1024;

    struct WisdomState
    {
        bool pathChosen = false;
        std::string path;
        bool loaded = false;
    };

    // Guarded by the planner lock.
    WisdomState& wisdomState()
    {
        static auto* state = new WisdomState();
        return *state;
    }

    std::string defaultWisdomPath()
    {
        std::string base;
        if (const char* cache = std::getenv ("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
            base = cache;
        else if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            base = std::string (home) + "/.cache";
        else
            return {};
        return base + "/qel3/fft-wisdom";
    }

    const std::string& wisdomPath()
    {
        auto& state = wisdomState();
        if (! state.pathChosen)
        {
            state.path = defaultWisdomPath();
            state.pathChosen = true;
        }
        return state.path;
    }

    uint64_t checksum (const char* text, std::size_t length) noexcept
    {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (std::size_t i = 0; i < length; ++i)
        {
            h ^= static_cast<unsigned char> (text[i]);
            h *= 1099511628211ull;
        }
        return h;
    }

    std::string headerFor (const char* text, std::size_t length)
    {
        char header[96];
        std::snprintf (header, sizeof (header), "%s %016llx %zu\n", wisdomMagic,
                       static_cast<unsigned long long> (checksum (text, length)), length);
        return header;
    }

    // Called with the planner lock held.
    void loadWisdom()
    {
        auto& state = wisdomState();
        if (state.loaded)
            return;
        state.loaded = true;
        const auto& path = wisdomPath();
        if (path.empty())
            return;

        std::error_code error;
        if (! std::filesystem::is_regular_file (path, error))
            return;
        const auto size = std::filesystem::file_size (path, error);
        if (error || size > maxWisdomFileBytes)
            return;
        std::string contents (static_cast<std::size_t> (size), '\0');
        {
            std::ifstream file (path, std::ios::binary);
            if (! file.read (contents.data(), static_cast<std::streamsize> (contents.size())))
                return;
        }
        const auto lineEnd = contents.find ('\n');
        if (lineEnd == std::string::npos)
            return;
        const char* text = contents.data() + lineEnd + 1;
        const std::size_t length = contents.size() - lineEnd - 1;
        if (contents.compare (0, lineEnd + 1, headerFor (text, length)) != 0)
            return;
        // FFTW keeps the wisdom it had when an import fails part way.
        fftwf_import_wisdom_from_string (text);
    }

    // Called with the planner lock held. Written beside and renamed over the
    // old file, so that a reader never sees half of it.
    void saveWisdom()
    {
        const auto& path = wisdomPath();
        if (path.empty())
            return;
        char* text = fftwf_export_wisdom_to_string();
        if (text == nullptr)
            return;
        const std::string body (text);
        std::free (text);

        std::error_code error;
        const std::filesystem::path target (path);
        std::filesystem::create_directories (target.parent_path(), error);
        const auto temporary = path + ".tmp" + std::to_string (static_cast<long> (::getpid()));
        {
            std::ofstream file (temporary, std::ios::binary | std::ios::trunc);
            file << headerFor (body.data(), body.size()) << body;
            if (! file.flush())
            {
                file.close();
                std::filesystem::remove (temporary, error);
                return;
            }
        }
        std::filesystem::rename (temporary, target, error);
        if (error)
            std::filesystem::remove (temporary, error);
    }

    // Called with the planner lock held.
    std::shared_ptr<const RealFFT::Plans> makePlans (int32_t n)
    {
        loadWisdom();
        auto* plans = new RealFFT::Plans();
        const auto numFloats = static_cast<std::size_t> (n) + 2;
        auto* scratch = fftwf_alloc_real (numFloats);
        auto* complexScratch = reinterpret_cast<fftwf_complex*> (scratch);

        // Measured plans; the wisdom file makes the measuring a one-off.
        // Buffering solvers and indirect ones allocate on every execution:
        // they are ruled out, so that executing a plan never allocates.
        const unsigned flags = FFTW_MEASURE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING | FFTW_NO_INDIRECT_OP;
        const unsigned known = flags | FFTW_WISDOM_ONLY;
        // Planning with the wisdom only tells whether this size is new.
        bool learned = false;
        plans->forward = fftwf_plan_dft_r2c_1d (n, scratch, complexScratch, known);
        if (plans->forward == nullptr)
        {
            plans->forward = fftwf_plan_dft_r2c_1d (n, scratch, complexScratch, flags);
            learned = true;
        }
        plans->inverse = fftwf_plan_dft_c2r_1d (n, complexScratch, scratch, known);
        if (plans->inverse == nullptr)
        {
            plans->inverse = fftwf_plan_dft_c2r_1d (n, complexScratch, scratch, flags);
            learned = true;
        }
        plans->alignmentOfPlanned = fftwf_alignment_of (scratch);

        fftwf_free (scratch);
        if (learned)
            saveWisdom();
        // The last owner destroys the plans; releaseFFTMemory makes sure that
        // never happens while it holds the planner lock.
        return std::shared_ptr<const RealFFT::Plans> (plans, destroyPlans);
    }
} // namespace

void setFFTWisdomFile (const std::string& path)
{
    std::lock_guard<std::mutex> guard (plannerLock());
    auto& state = wisdomState();
    state.path = path;
    state.pathChosen = true;
    state.loaded = false;
}

std::string getFFTWisdomFile()
{
    std::lock_guard<std::mutex> guard (plannerLock());
    return wisdomPath();
}

RealFFT::RealFFT (int32_t n)
    : scratch (fftwf_alloc_real (static_cast<std::size_t> (n) + 2)), size (n), inverseScale (1.0f / static_cast<float> (n))
{
    assert (n >= 2 && n % 2 == 0);

    std::lock_guard<std::mutex> guard (plannerLock());
    auto& cache = planCache();
    auto found = cache.find (n);
    if (found == cache.end())
        found = cache.emplace (n, makePlans (n)).first;
    plans = found->second;
}

RealFFT::~RealFFT() = default;

void RealFFT::FreeAligned::operator() (float* p) const noexcept
{
    fftwf_free (p);
}

void RealFFT::forward (float* buffer) const noexcept
{
    const bool aligned = fftwf_alignment_of (buffer) == plans->alignmentOfPlanned;
    float* work = aligned ? buffer : scratch.get();
    if (! aligned)
        std::copy (buffer, buffer + size, work);

    fftwf_execute_dft_r2c (plans->forward, work, reinterpret_cast<fftwf_complex*> (work));

    // FFTW leaves Im X[0] (always 0) in element 1 and the Nyquist term in
    // element N; the packed layout keeps the Nyquist real part in element 1.
    work[1] = work[size];
    work[size + 1] = 0.0f;
    if (! aligned)
        std::copy (work, work + size + 2, buffer);
}

void RealFFT::inverse (float* buffer) const noexcept
{
    // DC and Nyquist are real: their imaginary slots must enter as zero,
    // whatever the caller left in element 1 (the packed Nyquist) and N + 1.
    buffer[size] = buffer[1];
    buffer[1] = 0.0f;
    buffer[size + 1] = 0.0f;

    const bool aligned = fftwf_alignment_of (buffer) == plans->alignmentOfPlanned;
    float* work = aligned ? buffer : scratch.get();
    if (! aligned)
        std::copy (buffer, buffer + size + 2, work);

    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (work), work);

    const float scale = inverseScale;
    for (int32_t i = 0; i < size; ++i)
        buffer[i] = work[i] * scale;
}

void releaseFFTMemory()
{
    std::map<int32_t, std::shared_ptr<const RealFFT::Plans>> unused;
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        auto& cache = planCache();
        for (auto it = cache.begin(); it != cache.end();)
        {
            if (it->second.use_count() == 1)
            {
                unused.insert (cache.extract (it++));
                continue;
            }
            ++it;
        }
        fftwf_forget_wisdom();
        // What was forgotten is read back from the file when next needed.
        wisdomState().loaded = false;
    }
    // `unused` is destroyed here, outside the lock its deleters take.
}

//==============================================================================
namespace
{
    constexpr float pi = 3.1415927f;

    // Phase offsets: the Hann family starts at its minimum through a phase of
    // pi, the Blackman family through its cosine signs; the half windows use
    // half the angular step.
    struct WindowPhase
    {
        float step;
        float offset;
    };

    WindowPhase hannPhase (int32_t n, WindowPart part) noexcept
    {
        const auto fn = static_cast<float> (n);
        switch (part)
        {
            case WindowPart::Whole:
                return { 2.0f * pi / fn, pi };
            case WindowPart::FallingHalf:
                return { pi / fn, 0.0f };
            case WindowPart::RisingHalf:
            default:
                return { pi / fn, pi };
        }
    }

    WindowPhase blackmanPhase (int32_t n, WindowPart part) noexcept
    {
        const auto fn = static_cast<float> (n);
        switch (part)
        {
            case WindowPart::Whole:
                return { 2.0f * pi / fn, 0.0f };
            case WindowPart::FallingHalf:
                return { pi / fn, pi };
            case WindowPart::RisingHalf:
            default:
                return { pi / fn, 0.0f };
        }
    }

    template <typename Shape>
    void applyWindow (float* buffer, int32_t n, WindowPhase phase, Shape&& shape) noexcept
    {
        for (int32_t i = 0; i < n; ++i)
            buffer[i] *= shape (phase.step * static_cast<float> (i) + phase.offset);
    }
} // namespace

void applyHannWindow (float* buffer, int32_t n, WindowPart part) noexcept
{
    applyWindow (buffer, n, hannPhase (n, part), [] (float t) { return 0.5f + 0.5f * std::cos (t); });
}

void applyHammingWindow (float* buffer, int32_t n, WindowPart part) noexcept
{
    applyWindow (buffer, n, hannPhase (n, part), [] (float t) { return 0.54348f + 0.45652f * std::cos (t); });
}

// The harmonics come from the fundamental's cosine by the multiple-angle
// identities (cos 2p = 2c^2 - 1, cos 3p = c (4c^2 - 3), cos 4p = 2 cos^2 2p - 1):
// one cosine per sample instead of three or four, the same window to float
// rounding.
void applyBlackmanHarrisWindow (float* buffer, int32_t n, WindowPart part) noexcept
{
    applyWindow (buffer, n, blackmanPhase (n, part), [] (float p) {
        const double c = std::cos (p), c2 = 2.0 * c * c - 1.0, c3 = c * (4.0 * c * c - 3.0);
        return static_cast<float> (0.35875 - 0.48829 * c + 0.14128 * c2 - 0.01168 * c3);
    });
}

void applyFlatTopWindow (float* buffer, int32_t n, WindowPart part) noexcept
{
    applyWindow (buffer, n, blackmanPhase (n, part), [] (float p) {
        const double c = std::cos (p), c2 = 2.0 * c * c - 1.0, c3 = c * (4.0 * c * c - 3.0), c4 = 2.0 * c2 * c2 - 1.0;
        return static_cast<float> (1.0 - 1.93 * c + 1.29 * c2 - 0.388 * c3 + 0.028 * c4);
    });
}

} // namespace Zo::Lor::TK

/*
 * Moves blocks to a higher rate and back along one of several filter paths. The setters only pick
 * the filter type again from mode, rate and bypass; upsample and downsample read that type, cut
 * the call into pieces of at most one prepared block and hand each to upsampleBlock or
 * downsampleBlock. Those combine zero stuffing or decimation with FIR or IIR low-passes, or run
 * polyphase table filters, with shared work buffers between the steps. Filter histories carry over
 * from piece to piece and from call to call.
 */
#include "dsp/resampling/Oversampler.h"

#include "dsp/resampling/OversamplerFirTables.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK
{

namespace
{
    // Filter type by mode and rate band: below 88000 Hz, below 176000 Hz,
    // below 352000 Hz, below 704000 Hz, above.
    constexpr int8_t typeByModeAndBand[16][5] = {
        { 3, 0, 0, 0, 0 },
        { 12, 0, 0, 0, 0 },
        { 4, 0, 0, 0, 0 },
        { 5, 0, 0, 0, 0 },
        { 6, 0, 0, 0, 0 },
        { 7, 0, 0, 0, 0 },
        { 8, 4, 0, 0, 0 },
        { 9, 7, 0, 0, 0 },
        { 10, 9, 7, 0, 0 },
        { 11, 10, 9, 7, 0 },
        { 15, 14, 13, 12, 0 },
        { 13, 12, 0, 0, 0 },
        { 9, 9, 9, 9, 9 },
        { 7, 7, 7, 7, 7 },
        { 13, 13, 13, 13, 13 },
        { 12, 12, 12, 12, 12 },
    };

    constexpr int32_t factors[16] = { 1, 0, 1, 2, 2, 2, 2, 2, 4, 4, 8, 16, 2, 4, 8, 16 };
    // Low-rate samples from input to output of a downsample and upsample
    // pair: exact for the FIR types, whose host must align to the sample
    // (the two-stage types' half-band stages leave a fraction); nominal for
    // the IIR types 12 to 15.
    constexpr float latencies[16] = { 0, -1, -1, 128, 16, 15, 31, 62, 16, 69.5f, 69.75f, 69.875f, 1, 1, 2, 8 };

    // k x followed by k - 1 zeros per input sample; backwards, so out may be in.
    void stuff (const float* in, float* out, int32_t count, int32_t k) noexcept
    {
        // Only one sample in k is non-zero, so a unity-gain low-pass would leave 1 / k of the
        // level; with k = 4 an input of 1 becomes 4, 0, 0, 0, whose mean is 1 again.
        const auto gain = static_cast<float> (k);
        for (int32_t i = count - 1; i >= 0; --i)
        {
            const float x = in[i];
            float* dst = out + i * k;
            dst[0] = gain * x;
            for (int32_t z = 1; z < k; ++z)
                dst[z] = 0.0f;
        }
    }

    // Keeps samples 0, k, 2k, ...; forwards, so out may be in.
    void decimate (const float* in, float* out, int32_t count, int32_t k) noexcept
    {
        // Each call starts at sample 0 again, so the kept grid runs on evenly across calls only
        // when count is a multiple of k.
        const int32_t n = count / k;
        for (int32_t j = 0; j < n; ++j)
            out[j] = in[j * k];
    }

    void copy (const float* in, float* out, int32_t count) noexcept
    {
        if (in != out && count > 0)
            std::memmove (out, in, static_cast<std::size_t> (count) * sizeof (float));
    }

    int32_t cascadeIndex (int32_t factor) noexcept
    {
        return factor == 2 ? 0 : factor == 4 ? 1
                             : factor == 8   ? 2
                                             : 3;
    }
} // namespace

Oversampler::Oversampler()
{
    updateFilterType();
}

Oversampler::~Oversampler()
{
    if (prepared)
        release();
}

int32_t Oversampler::filterTypeFor (int32_t m, float rate, bool bypassed) noexcept
{
    if (bypassed || m < 0 || m > 15)
        return 0;

    int32_t band = 0;
    // These two modes keep a rate of exactly 88000 Hz in the lowest band, where the others move up
    // one. Their entries from band 2 on are all 0, so no finer split is needed.
    if (m == 6 || m == 7)
        band = rate <= 88000.0f ? 0 : rate <= 176000.0f ? 1
                                                        : 2;
    else
        band = rate < 88000.0f ? 0 : rate < 176000.0f ? 1
                                 : rate < 352000.0f   ? 2
                                 : rate < 704000.0f   ? 3
                                                      : 4;
    // In mode 10, 48000 Hz gives type 15 (16x), 96000 Hz type 14 (8x), 192000 Hz type 13 (4x) and
    // 384000 Hz type 12 (2x), each reaching 768000 Hz.
    return typeByModeAndBand[m][band];
}

int32_t Oversampler::factorOfType (int32_t type) noexcept
{
    return type >= 0 && type < 16 ? factors[type] : 0;
}

// The FIR figures are the kernel centres of both directions divided by the rate factor they run
// at. Type 10 has (62 + 62) / 2 = 62 from its first stage and (31 + 31) / 8 = 7.75 from its
// second, so 69.75.
float Oversampler::latencyOfType (int32_t type) noexcept
{
    return type >= 0 && type < 16 ? latencies[type] : -1.0f;
}

// Gives the factor a mode has in the lowest rate band, whatever the current rate or bypass; it
// must agree with the first column of typeByModeAndBand read through factors.
int32_t Oversampler::getModeFactor (int32_t m) noexcept
{
    if (m >= 0 && m <= 5)
        return 2;
    switch (m)
    {
        case 6:
        case 7:
        case 11:
        case 12:
        case 14:
            return 4;
        case 8:
            return 8;
        case 9:
        case 10:
            return 16;
        case 13:
        case 15:
            return 2;
        default:
            return 0;
    }
}

void Oversampler::setSampleRate (float rate) noexcept
{
    // A change of type neither redesigns nor clears a filter: one that comes back into use goes on
    // from its old history unless reset is called. The factor may change too, and with it the
    // output length.
    sampleRate = rate;
    updateFilterType();
}

void Oversampler::setMode (int32_t newMode) noexcept
{
    mode = newMode;
    updateFilterType();
}

void Oversampler::setBypass (bool shouldBypass) noexcept
{
    bypass = shouldBypass;
    updateFilterType();
}

void Oversampler::prepare()
{
    // This also sets maxBlock to 0, so after a repeated prepare setMaxBlockSize has to be called
    // again, or the filtering types give silence.
    if (prepared)
        release();

    auto& f = makeFilters();
    // Every filter is designed for fixed rates, whatever the host rate.
    f.firUp2.setup (20600.0f, 256);
    // Has to follow setup: FirLowpass designs no kernel while it is uninitialised.
    f.firUp2.setSampleRate (88200.0f);
    f.firDown2.setup (20600.0f, 256);
    f.firDown2.setSampleRate (88200.0f);
    f.firDown2Short.setup (22050.0f, 64);
    f.firDown2Short.setSampleRate (88200.0f);
    f.firDown4.setup (22050.0f, 128);
    f.firDown4.setSampleRate (176400.0f);

    // Both directions get equal designs but separate state. Coefficients fix the cut-off relative
    // to the rate, so with a 48000 Hz host the 16x cascade's 22030 Hz moves to about 23978 Hz.
    for (auto* cascades : { &f.upCascades, &f.downCascades })
    {
        (*cascades)[0].designButterworthLowpass (2, 23000.0f, 88200.0f);
        (*cascades)[1].designButterworthLowpass (4, 22000.0f, 176400.0f);
        (*cascades)[2].designButterworthLowpass (6, 22000.0f, 352800.0f);
        (*cascades)[3].designButterworthLowpass (20, 22030.0f, 705600.0f);
    }

    if (maxBlock > 0)
        setUpTableFilters();
    prepared = true;
}

namespace
{
    // The order must match enum Table, whose values index this array.
    const float* tableTaps (int32_t t) noexcept
    {
        const float* tables[] = {
            OversamplerFirTables::firstStage32,
            OversamplerFirTables::firstStage64,
            OversamplerFirTables::firstStage128,
            OversamplerFirTables::secondStage32,
            OversamplerFirTables::secondStage64,
            OversamplerFirTables::secondStage128,
        };
        return tables[t];
    }
} // namespace

Oversampler::Filters& Oversampler::makeFilters()
{
    if (filters == nullptr)
        filters = std::make_unique<Filters>();
    return *filters;
}

void Oversampler::setMaxBlockSize (int32_t n)
{
    auto& f = makeFilters();
    maxBlock = std::max (n, 0);
    work1.allocate (2 * maxBlock);
    work2.allocate (2 * maxBlock);
    // Room for one block at 16x, the largest factor; work1 never holds more than the 2x signal.
    work3.allocate (16 * maxBlock);

    // Each filter's block is the largest call it receives.
    for (auto* fir : { &f.firUp2, &f.firDown2, &f.firDown2Short })
        fir->setBlockSize (2 * maxBlock);
    f.firDown4.setBlockSize (4 * maxBlock);
    setUpTableFilters();
}

void Oversampler::setUpTableFilters()
{
    // First stages change the rate by 2 with at most a block at the low
    // rate; second stages by 2, 4 or 8 above a first stage (2 blocks).
    const int32_t lengths[numTables] = { 32, 64, 128, 32, 64, 128 };
    const int32_t tableFactors[numTables] = { 2, 2, 2, 2, 4, 8 };
    // PolyphaseFir zeroes its output when a call exceeds this limit. For type 11 and blocks of
    // 512, 8192 high-rate samples leave the second stage as 1024, two blocks, and the first stage
    // as 512.
    const int32_t lowBlocks[numTables] = { 1, 1, 1, 2, 2, 2 };
    for (int t = 0; t < numTables; ++t)
        for (auto* f : { &upFilter (static_cast<Table> (t)), &downFilter (static_cast<Table> (t)) })
            f->setup (tableTaps (t), lengths[t], tableFactors[t], lowBlocks[t] * std::max (maxBlock, 1));
}

void Oversampler::reset() noexcept
{
    if (filters != nullptr)
    {
        for (auto* f : { &filters->firUp2, &filters->firDown2, &filters->firDown2Short, &filters->firDown4 })
            f->reset();
        for (auto& c : filters->upCascades)
            c.reset();
        for (auto& c : filters->downCascades)
            c.reset();
        for (auto& f : filters->tableFilters)
            f.reset();
    }
    work1.clear();
    work2.clear();
    work3.clear();
}

void Oversampler::release()
{
    if (filters != nullptr)
    {
        for (auto& f : filters->tableFilters)
            f.release();
        for (auto* f : { &filters->firUp2, &filters->firDown2, &filters->firDown2Short, &filters->firDown4 })
            if (f->isInitialised())
                f->release();
    }
    work1.free();
    work2.free();
    work3.free();
    // With maxBlock at 0 the filtering types take the silence branch and never reach the freed
    // buffers.
    maxBlock = 0;
    prepared = false;
}

void Oversampler::upsample (const float* in, float* out, int32_t& count) noexcept
{
    const int32_t type = filterType;
    const int32_t factor = factorOfType (type);
    // These types and an empty call leave both out and count untouched. filterTypeFor yields
    // neither 1 nor 2.
    if (type == 1 || type == 2 || count <= 0)
        return;
    if (type == 0)
    {
        copy (in, out, count);
        return;
    }

    // Beyond one prepared block the call is cut into pieces, in order; in
    // place that would overwrite input still to be read, so it is silence.
    if (! prepared || maxBlock <= 0 || (in == out && count > maxBlock))
    {
        std::memset (out, 0, static_cast<std::size_t> (count * factor) * sizeof (float));
    }
    else
    {
        for (int32_t start = 0; start < count; start += maxBlock)
            upsampleBlock (in + start, out + start * factor, std::min (maxBlock, count - start));
    }
    count *= factor;
}

void Oversampler::downsample (const float* in, float* out, int32_t& count) noexcept
{
    const int32_t type = filterType;
    const int32_t factor = factorOfType (type);
    if (type == 1 || type == 2 || count <= 0)
        return;
    if (type == 0)
    {
        copy (in, out, count);
        return;
    }

    const int32_t outCount = count / factor;
    if (! prepared || maxBlock <= 0)
    {
        std::memset (out, 0, static_cast<std::size_t> (outCount) * sizeof (float));
    }
    else
    {
        // A multiple of the factor, so start / factor is exact and each piece keeps the decimation
        // grid. In place works too, as a piece's output ends before the input still to be read.
        const int32_t piece = factor * maxBlock;
        for (int32_t start = 0; start < count; start += piece)
            downsampleBlock (in + start, out + start / factor, std::min (piece, count - start));
    }
    count = outCount;
}

void Oversampler::upsampleBlock (const float* in, float* out, int32_t n) noexcept
{
    // Only ever called once prepared, which made the filters.
    auto& f = *filters;
    float* w1 = work1.data();
    float* w3 = work3.data();
    switch (filterType)
    {
        case 3:
            stuff (in, w1, n, 2);
            f.firUp2.process (w1, out, 2 * n);
            break;
        case 4:
            // Stuffing alone, so the spectral images stay in the output. The path's one filter is
            // firDown2Short on the way back: 32 samples at 2x, or 16 low-rate samples of latency.
            stuff (in, out, n, 2);
            break;
        case 5:
        case 6:
        case 7:
            upFilter (static_cast<Table> (firstStage32 + filterType - 5)).interpolate (in, out, n);
            break;
        case 8:
            stuff (in, out, n, 4);
            break;
        case 9:
        case 10:
        case 11:
            upFilter (firstStage128).interpolate (in, w1, n);
            // The second stage reads the 2x signal, hence 2 * n, and multiplies the rate by 2, 4
            // or 8 for 4x, 8x or 16x in total. The index arithmetic relies on the enum order.
            upFilter (static_cast<Table> (secondStage32 + filterType - 9)).interpolate (w1, out, 2 * n);
            break;
        case 12:
            stuff (in, w1, n, 2);
            f.upCascades[0].process (w1, out, 2 * n);
            break;
        case 13:
        case 14:
        case 15:
        {
            const int32_t k = factorOfType (filterType);
            stuff (in, w3, n, k);
            f.upCascades[static_cast<std::size_t> (cascadeIndex (k))].process (w3, out, k * n);
            break;
        }
        default:
            break;
    }
}

// Here n counts high-rate samples, where upsampleBlock takes low-rate ones. The low-passes write
// to a work buffer because out need only hold n / factor samples.
void Oversampler::downsampleBlock (const float* in, float* out, int32_t n) noexcept
{
    // Only ever called once prepared, which made the filters.
    auto& f = *filters;
    float* w1 = work1.data();
    float* w3 = work3.data();
    switch (filterType)
    {
        case 3:
            f.firDown2.process (in, w1, n);
            decimate (w1, out, n, 2);
            break;
        case 4:
            f.firDown2Short.process (in, w1, n);
            decimate (w1, out, n, 2);
            break;
        case 5:
        case 6:
        case 7:
            downFilter (static_cast<Table> (firstStage32 + filterType - 5)).decimate (in, out, n / 2);
            break;
        case 8:
            f.firDown4.process (in, w3, n);
            decimate (w3, out, n, 4);
            break;
        case 9:
        case 10:
        case 11:
        {
            // The second stage's share of the factor, half of the whole. Type 10 with n = 64 has k
            // = 4: 16 samples go to w1, then 8 to out.
            const int32_t k = filterType == 9 ? 2 : filterType == 10 ? 4
                                                                     : 8;
            downFilter (static_cast<Table> (secondStage32 + filterType - 9)).decimate (in, w1, n / k);
            downFilter (firstStage128).decimate (w1, out, n / (2 * k));
            break;
        }
        case 12:
            f.downCascades[0].process (in, w1, n);
            decimate (w1, out, n, 2);
            break;
        case 13:
        case 14:
        case 15:
        {
            const int32_t k = factorOfType (filterType);
            f.downCascades[static_cast<std::size_t> (cascadeIndex (k))].process (in, w3, n);
            decimate (w3, out, n, k);
            break;
        }
        default:
            break;
    }
}

} // namespace Zo::Lor::TK

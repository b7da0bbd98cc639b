/*
 * Collects stereo samples in a FIFO and, on each processFrames call, cuts them into overlapping
 * frames, mixes them to one channel, windows and transforms them, and folds the magnitudes into
 * the shown levels. Listeners come in two lists: one hears about every frame, the other gets the
 * last spectrum of a call. configure stores the settings and rebuilds the tables that depend on
 * them; until it or the constructor supplies a positive numPoints there is no FFT and no frame is
 * made. The clear flag and frameCount tell whether the levels and averages hold anything from
 * earlier frames.
 */
#include "correction/engine/analyser/FFTSource.h"

#include "toolkit/core/DenormalsGuard.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    float levelInDecibels (float magnitude) noexcept
    {
        // Written as a negated test so that NaN ends up silent as well, and zero never reaches
        // log10.
        if (! (magnitude > 0.0f))
            return FFTSource::silentLevel;
        return std::max (20.0f * std::log10 (magnitude), FFTSource::silentLevel);
    }

    void fill (Lor::TK::AlignedBuffer& buffer, float value) noexcept
    {
        std::fill (buffer.data(), buffer.data() + buffer.size(), value);
    }
} // namespace

// The default settings have zero points, so nothing but the FIFO is sized until configure.
FFTSource::FFTSource() : fifo (defaultCapacity) {}

FFTSource::FFTSource (int32_t capacity, const Settings& initialSettings)
    : fifo (capacity), settings (initialSettings)
{
    allocateForPoints();
}

FFTSource::~FFTSource() = default;

void FFTSource::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.exchange (shouldBeEnabled ? 1 : 0, std::memory_order_acq_rel);
}

void FFTSource::pushInput (const float* left, const float* right, int32_t count) noexcept
{
    if (! isEnabled() || count <= 0)
        return;
    fifo.write (count, left, right);
}

void FFTSource::setCapacity (int32_t capacity)
{
    fifo.setCapacity (capacity);
}

void FFTSource::clearSpectrum() noexcept
{
    fill (levels, silentLevel);
    fill (averages, 0.0f);
    // A zero count makes the next frame overwrite the averages instead of blending with them, so
    // their old contents cannot leak through.
    frameCount = 0;
    clear = true;
}

int32_t FFTSource::readRaw (float* left, float* right, int32_t count) noexcept
{
    // Shares the FIFO with processFrames, so samples skipped here are gone for the next spectrum.
    // With an overlap of 4, copying 1000 samples advances by 250 and the other 750 can be read
    // again.
    const int32_t n = fifo.peek (count, left, right);
    fifo.skip (n / effectiveOverlap());
    return n;
}

void FFTSource::allocateForPoints()
{
    const int32_t n = std::max (settings.numPoints, 0);
    if (n == 0)
    {
        // Without points the FFT goes too; processFrames takes the null pointer as its sign to do
        // nothing.
        fft.reset();
        for (auto* b : { &frameA, &frameB, &window, &slope, &averages, &levels })
            b->free();
        return;
    }
    fft = std::make_unique<Lor::TK::RealFFT> (2 * n);
    // The two floats beyond the 2N samples give the in-place transform room for N + 1 complex
    // pairs. updateLevels reads the first N of them.
    frameA.allocate (2 * n + 2);
    frameB.allocate (2 * n + 2);
    window.allocate (2 * n);
    slope.allocate (n);
    averages.allocate (n);
    levels.allocate (n);
    fill (levels, silentLevel);
    buildWindow();
    buildSlopeTable();
}

void FFTSource::buildWindow()
{
    const int32_t length = window.size();
    if (length == 0)
        return;
    // Ones everywhere are the rectangular window, which type 0 and unknown types keep by returning
    // from the switch below.
    fill (window, 1.0f);
    using Lor::TK::WindowPart;
    switch (settings.windowType)
    {
        case 1:
            Lor::TK::applyHannWindow (window.data(), length, WindowPart::Whole);
            break;
        case 2:
            Lor::TK::applyHammingWindow (window.data(), length, WindowPart::Whole);
            break;
        case 3:
            Lor::TK::applyBlackmanHarrisWindow (window.data(), length, WindowPart::Whole);
            break;
        case 4:
            Lor::TK::applyFlatTopWindow (window.data(), length, WindowPart::Whole);
            break;
        default:
            return;
    }
    // Dividing by the mean brings the average weight to 1, so a steady tone centred on a point
    // reads the same level whichever window is chosen.
    double sum = 0.0;
    for (int32_t i = 0; i < length; ++i)
        sum += window[i];
    const auto mean = static_cast<float> (sum / length);
    if (mean != 0.0f)
        for (int32_t i = 0; i < length; ++i)
            window[i] /= mean;
}

void FFTSource::buildSlopeTable()
{
    const int32_t n = slope.size();
    if (n == 0)
        return;
    // With 1024 points at 48 kHz this is about 0.0427, which puts point 1 at about 23.4 Hz. A
    // slope of 3 then gives 0 dB at 1 kHz, +3 dB at 2 kHz and -3 dB at 500 Hz.
    const auto pointsPerHertz = static_cast<float> (n / (settings.sampleRate * 0.5));
    const float reference = std::log2 (1000.0f);
    for (int32_t i = 0; i < n; ++i)
        slope[i] = (std::log2 (static_cast<float> (i) / pointsPerHertz) - reference) * settings.slopeDbPerOctave;

    // The zero-frequency point has no place on an octave scale (its tilt would
    // be infinite, or NaN for a flat slope): give it the lowest point's tilt.
    slope[0] = n > 1 && std::isfinite (slope[1]) ? slope[1] : 0.0f;
    // A sample rate of zero makes every logarithm infinite; such points get no tilt, so the levels
    // they are added to stay finite.
    for (int32_t i = 1; i < n; ++i)
        if (! std::isfinite (slope[i]))
            slope[i] = 0.0f;
}

void FFTSource::configure (const Settings& newSettings)
{
    const bool rateChanged = newSettings.sampleRate != settings.sampleRate;
    const bool pointsChanged = newSettings.numPoints != settings.numPoints;
    const bool channelChanged = newSettings.channelMode != settings.channelMode;
    const bool windowChanged = newSettings.windowType != settings.windowType;
    const bool averagingChanged = newSettings.averagingMode != settings.averagingMode;
    const bool slopeChanged = newSettings.slopeDbPerOctave != settings.slopeDbPerOctave;

    // The copy is for the listeners. The new settings must be in place before the rebuilding
    // below, because the allocate and build methods read the member and not the argument.
    const Settings previous = settings;
    settings = newSettings;

    // allocateForPoints builds the window and the slope table itself, so the separate rebuilds are
    // needed just when the size stays.
    if (pointsChanged)
        allocateForPoints();
    else if (windowChanged)
        buildWindow();

    // These changes make old levels incomparable with new ones, so the spectrum starts afresh. A
    // new window, overlap, release time or averaging weight leaves the shown spectrum in place.
    if (rateChanged || pointsChanged || channelChanged || averagingChanged || slopeChanged)
    {
        if (! clear)
        {
            fill (frameA, 0.0f);
            fill (frameB, 0.0f);
            fill (levels, silentLevel);
            fill (averages, silentLevel);
            frameCount = 0;
            clear = true;
        }
        if (averagingChanged)
        {
            std::copy (levels.data(), levels.data() + levels.size(), averages.data());
            frameCount = 0;
        }
        if ((slopeChanged || rateChanged) && ! pointsChanged)
            buildSlopeTable();
    }

    // Listeners hear of every configure call, even one that changes nothing, and can compare the
    // two settings themselves.
    notify (perCallListeners, [&] (Listener& l) { l.settingsChanged (*this, previous, settings); });
    notify (perFrameListeners, [&] (Listener& l) { l.settingsChanged (*this, previous, settings); });
}

template <typename Call>
void FFTSource::notify (std::vector<Listener*>& list, Call&& call)
{
    // From the last to the first, re-reading the size each time, so that a
    // listener may remove itself (or another) from inside the call.
    for (auto i = static_cast<int64_t> (list.size()); --i >= 0;)
    {
        call (*list[static_cast<std::size_t> (i)]);
        i = std::min (i, static_cast<int64_t> (list.size()));
    }
}

void FFTSource::addListener (Listener* listener, bool perFrame, bool notifyNow)
{
    if (listener != nullptr)
    {
        // A listener is held at most once per list, but may be in both and then hears from both.
        // The pointer is not owned: it must be removed before the listener dies.
        auto& list = perFrame ? perFrameListeners : perCallListeners;
        if (std::find (list.begin(), list.end(), listener) == list.end())
            list.push_back (listener);
    }
    if (! notifyNow)
        return;

    // Replays a whole round, from default settings to the current levels, to every registered
    // listener and not just the new one, so each must accept a repeat.
    const Settings defaults;
    for (auto* list : { &perCallListeners, &perFrameListeners })
        notify (*list, [&] (Listener& l) { l.settingsChanged (*this, defaults, settings); });
    for (auto* list : { &perCallListeners, &perFrameListeners })
        notify (*list, [&] (Listener& l) { l.spectraStarting (*this, 1); });
    for (auto* list : { &perCallListeners, &perFrameListeners })
        notify (*list, [&] (Listener& l) { l.spectrumReady (*this, 0, levels.data()); });
    for (auto* list : { &perCallListeners, &perFrameListeners })
        notify (*list, [&] (Listener& l) { l.spectraFinished (*this); });
}

void FFTSource::removeListener (Listener* listener)
{
    for (auto* list : { &perCallListeners, &perFrameListeners })
        list->erase (std::remove (list->begin(), list->end(), listener), list->end());
}

void FFTSource::processFrames()
{
    if (! isEnabled())
    {
        // While disabled, each call wipes the levels and the FIFO, so re-enabling does not begin
        // with stale sound. Listeners are not told.
        clearSpectrum();
        fifo.discard();
        return;
    }
    if (fft == nullptr)
        return;

    Pim::DenormalsGuard denormalsGuard;

    const int32_t length = 2 * settings.numPoints;
    const int32_t overlap = effectiveOverlap();
    const auto hop = static_cast<int32_t> (static_cast<uint32_t> (length) / static_cast<uint32_t> (overlap));
    // Read once, so samples pushed during the loop wait for the next call and the announced frame
    // count stays true.
    int32_t ready = fifo.getNumReady();
    const int32_t frames = ready / length;
    if (ready < length)
        return;

    // The drop per frame in dB. With a 500 ms release, 48 kHz and a hop of 1024, that is 80 dB per
    // second over 46.875 frames per second, or about -1.71 dB.
    const float fall = -(40.0f / (settings.releaseMs / 1000.0f))
                       / static_cast<float> (settings.sampleRate / hop);

    // The per-call list is promised one spectrum however many frames follow; the other list learns
    // the real number.
    notify (perCallListeners, [&] (Listener& l) { l.spectraStarting (*this, 1); });
    notify (perFrameListeners, [&] (Listener& l) { l.spectraStarting (*this, frames); });

    float* a = frameA.data();
    float* b = frameB.data();
    const int32_t n = settings.numPoints;

    for (int32_t k = 0; ready >= length; ++k)
    {
        clear = false;
        // In peak mode the old levels sink first, and updateLevels then raises those the new frame
        // exceeds. A negative release time drops all memory, so each frame stands alone.
        if (settings.averagingMode == 0 && settings.releaseMs >= 0.0f)
            for (int32_t i = 0; i < n; ++i)
                levels[i] += fall;
        else
            fill (levels, silentLevel);

        // Peeking leaves the samples in the FIFO, and skipping one hop lets the next frame reuse
        // the rest.
        const int32_t got = fifo.peek (length, a, b);
        fifo.skip (got / overlap);

        // The result always ends up in a, the one buffer transformed; mode 0 already has the left
        // channel there.
        switch (settings.channelMode)
        {
            case 1:
                std::copy (b, b + length, a);
                break;
            case 2:
                for (int32_t i = 0; i < length; ++i)
                    a[i] += b[i];
                break;
            case 3:
                for (int32_t i = 0; i < length; ++i)
                    a[i] -= b[i];
                break;
            default:
                break;
        }
        if (settings.windowType != 0)
            for (int32_t i = 0; i < length; ++i)
                a[i] *= window[i];

        fft->forward (a);
        updateLevels();

        // The remaining count runs down to 0 at the last frame, so a listener can put off costly
        // work until then.
        notify (perFrameListeners, [&] (Listener& l) { l.spectrumReady (*this, frames - 1 - k, levels.data()); });
        ready -= length;
    }

    notify (perCallListeners, [&] (Listener& l) { l.spectrumReady (*this, 0, levels.data()); });
    notify (perCallListeners, [&] (Listener& l) { l.spectraFinished (*this); });
    notify (perFrameListeners, [&] (Listener& l) { l.spectraFinished (*this); });
}

void FFTSource::updateLevels()
{
    const int32_t n = settings.numPoints;
    float* x = frameA.data();
    const float scale = 1.0f / static_cast<float> (2 * n);

    switch (settings.averagingMode)
    {
        case 0:
            for (int32_t i = 0; i < n; ++i)
            {
                const float m = std::sqrt (x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1]) * scale;
                const float candidate = levelInDecibels (m) + slope[i];
                // The slope is already in both sides of the comparison, as stored levels include
                // it.
                if (candidate > levels[i])
                    levels[i] = candidate;
            }
            break;

        case 1:
        {
            const float weight = settings.averaging;
            for (int32_t i = 0; i < n; ++i)
            {
                const float m = std::sqrt (x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1]) * scale;
                // The first frame is taken whole, as there is nothing to blend with. With a weight
                // of 0.25, an average of 1 followed by silence becomes 0.75.
                averages[i] = frameCount == 0 ? m : m * weight + (1.0f - weight) * averages[i];
                levels[i] = levelInDecibels (averages[i]) + slope[i];
            }
            ++frameCount;
            break;
        }

        case 2:
        {
            // Magnitudes over the first N floats: point i reads 2i and 2i + 1,
            // which no earlier point has overwritten.
            for (int32_t i = 0; i < n; ++i)
                x[i] = std::sqrt (x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1]) * scale;
            // In this mode averages holds the running sum, not the mean. Magnitudes of 0.5 and
            // then 0.1 leave 0.6 there, and half of that, 0.3, in levels.
            if (frameCount == 0)
            {
                std::copy (x, x + n, averages.data());
                std::copy (x, x + n, levels.data());
                frameCount = 1;
            }
            else
            {
                ++frameCount;
                const float inverse = 1.0f / static_cast<float> (frameCount);
                for (int32_t i = 0; i < n; ++i)
                {
                    averages[i] += x[i];
                    levels[i] = averages[i] * inverse;
                }
            }
            // Until here levels held linear means; averaging must come before the logarithm, or it
            // would be a mean of decibels.
            for (int32_t i = 0; i < n; ++i)
                levels[i] = levelInDecibels (levels[i]) + slope[i];
            break;
        }

        default:
            break;
    }
}

} // namespace Zo::Products::Qel3::Correction::Engine

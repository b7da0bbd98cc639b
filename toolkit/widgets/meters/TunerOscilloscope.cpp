/*
 * Two painted displays for a tuner: a fading oscilloscope line and a scrolling history of values.
 * Setters store data and request a repaint, while the animation advances inside paint itself, so
 * fades and brightening are paced by the number of paints and not by time.
 */
#include "toolkit/widgets/meters/TunerOscilloscope.h"

namespace Zo::Pim
{

namespace
{
    void strokePoints (juce::Graphics& g, const juce::Point<float>* points, size_t count, float thickness)
    {
        if (count == 0)
            return;
        juce::Path path;
        path.startNewSubPath (points[0]);
        for (size_t i = 1; i < count; ++i)
            path.lineTo (points[i]);
        g.strokePath (path, juce::PathStrokeType (thickness));
    }
} // namespace

void TunerOscilloscope::setSamples (std::vector<float> newSamples)
{
    samples = std::move (newSamples);
    intensity = 0.8f;
    repaint();
}

void TunerOscilloscope::resized()
{
    for (auto& trace : traces)
        trace.assign ((size_t) juce::jmax (0, getWidth()), {});
}

void TunerOscilloscope::paint (juce::Graphics& g)
{
    if (samples.empty())
        return;

    auto& newest = traces[0];
    // One point per sample, one pixel apart; more samples than the component is wide need more
    // room.
    if (newest.size() < samples.size())
        newest.resize (samples.size());
    const float span = 0.5f * (float) (getHeight() - 4);
    for (size_t i = 0; i < samples.size(); ++i)
        newest[i] = { (float) i, (samples[i] + 1.0f) * span + 2.0f };

    const float glow[3][2] = { { 15.0f, 8.0f }, { 12.0f, 6.0f }, { 10.0f, 4.0f } };
    // Wide faint strokes lie under narrower, stronger ones: at intensity 0.8 the alphas are about
    // 0.05, 0.07 and 0.08.
    for (const auto& [divisor, thickness] : glow)
    {
        g.setColour (waveColour.withAlpha (intensity / divisor));
        strokePoints (g, newest.data(), newest.size(), thickness);
    }
    for (size_t t = 0; t < traces.size(); ++t)
    {
        g.setColour (waveColour.withAlpha (intensity / (float) (t + 1)));
        strokePoints (g, traces[t].data(), traces[t].size(), 2.0f);
    }

    // Runs from the oldest down, so each trace is copied before it is overwritten.
    for (size_t t = traces.size() - 1; t > 0; --t)
        traces[t] = traces[t - 1];
    intensity /= 1.1f;
}

void TunerSeismograph::setHistory (std::vector<float> newHistory)
{
    history = std::move (newHistory);
    repaint();
}

void TunerSeismograph::clearHistory()
{
    history.assign (historyLength, -1.0f);
    repaint();
}

void TunerSeismograph::paint (juce::Graphics& g)
{
    // From rest, four active paints reach the limit: 0.3, 0.36, 0.432, 0.5.
    intensity = juce::jlimit (0.25f, 0.5f, active ? intensity * 1.2f : intensity / 1.2f);

    g.setColour (waveColour.withAlpha (intensity));
    g.fillRect (0, getHeight() / 2 - 6, getWidth(), 13);

    if (history.size() != historyLength)
        return;

    auto strokeRun = [&] (const std::vector<juce::Point<float>>& run, size_t count) {
        g.setColour (waveColour.withAlpha (intensity / 15.0f));
        strokePoints (g, run.data(), count, 2.0f);
        g.setColour (waveColour);
        strokePoints (g, run.data(), count, 1.0f);
    };

    const float span = (float) (getHeight() - 4);
    std::vector<juce::Point<float>> run;
    run.reserve (historyLength);
    for (size_t i = 0; i < historyLength; ++i)
    {
        const float s = history[i];
        // Written as a negation so that NaN is skipped too.
        if (! (s > -1.0f && s < 1.0f))
            continue;
        const juce::Point<float> p ((float) i, span * (s + 1.0f) / 2.0f + 2.0f);
        // Up to two missing values are bridged: 10 joins 13, but 14 starts a new run.
        if (! run.empty() && (float) i - run.back().x >= 4.0f)
        {
            strokeRun (run, run.size() - 1);
            run.clear();
            run.push_back (p);
        }
        else
        {
            run.push_back (p);
            // Stroked again for each added point, so the faint glow builds up along the older part
            // of the run.
            strokeRun (run, run.size() - 1);
        }
    }
}

} // namespace Zo::Pim

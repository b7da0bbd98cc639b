#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/core/Timer.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zo::Pim::Plotter
{

/** One named block of samples; a fixed range of equal ends means none. */
struct Probe
{
    juce::String name;
    std::vector<float> samples;
    float minimum = 0.0f, maximum = 0.0f;
    int colour = 0;
};

/** What a producer fills, on any thread. Destroying it posts the probes,
    whole, to the message thread, where the window of its name shows them. */
class Frame
{
public:
    Frame (const juce::String& windowName, int samplesPerProbe, double value, int historyLength);
    ~Frame();

    /** Copies samplesPerProbe floats from the pointer. */
    void addProbe (const juce::String& name, const float* samples, float minimum, float maximum, int colour);

private:
    juce::String windowName;
    int samplesPerProbe;
    double value;
    int historyLength;
    std::vector<Probe> probes;

    JUCE_DECLARE_NON_COPYABLE (Frame)
};

/** A trace's history: at most `capacity` samples, the oldest dropped first. */
class RingBuffer
{
public:
    explicit RingBuffer (int capacity);

    /** Appends, dropping the oldest samples that no longer fit; of a block
        longer than the capacity only the newest samples are kept. */
    void append (const float* samples, int count);

    int getCapacity() const noexcept { return capacity; }
    int size() const noexcept;
    /** The sample at a logical position, 0 being the oldest. */
    float at (int position) const;
    /** Minimum and maximum of positions start to end - 1; (0, 0) when empty;
        NaN when any sample there is NaN. */
    std::pair<float, float> getMinMax (int start, int end) const;
    /** The held sample nearest to size x fraction, within the history;
        nothing when it is empty. */
    std::optional<float> getSampleNearest (double fraction) const;

private:
    int capacity;
    int readIndex = 0, writeIndex = 0;
    int count = 0;
    std::vector<float> storage;
};

/** The desktop window of one frame name: a scrolling trace per probe with a
    legend, a cursor read-out, zoom, pan, hold and automatic range. Message
    thread only. */
class ProbeWindow : public juce::DocumentWindow
{
public:
    explicit ProbeWindow (const juce::String& name);
    ~ProbeWindow() override;

    void updateProbes (std::vector<Probe> probes, int samplesPerProbe, double value, int historyLength);
    void updateAutorange();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override {}
    void closeButtonPressed() override;

    int getNumTraces() const noexcept { return static_cast<int> (order.size()); }
    const RingBuffer* getHistory (const juce::String& name) const;
    LambdaComponent& getPlot() noexcept { return plot; }
    LambdaButton& getHoldButton() noexcept { return holdButton; }
    juce::Component* getTrace (const juce::String& name) const;
    bool isHolding() const noexcept { return hold.load(); }
    void setAutorange (bool on);
    bool isAutorange() const noexcept { return autorange; }
    std::pair<double, double> getAutorangeLimits() const noexcept { return { rangeMinimum, rangeMaximum }; }
    std::pair<double, double> getVisibleSpan() const noexcept { return { spanStart, spanEnd }; }
    double getCursor() const noexcept { return cursor; }
    /** One tick of the 16 ms repaint timer. */
    void tick();

private:
    struct ColumnRange
    {
        float minimum, maximum;
    };
    std::vector<ColumnRange> computeColumns (const RingBuffer& history, int width) const;
    void paintTrace (juce::Graphics& g, juce::Component& trace, const RingBuffer& history, juce::Colour colour,
                     const Probe& probe) const;
    void paintOverlay (juce::Graphics& g, juce::Component& overlay) const;
    void layOutPlot();

    Timer timer;
    std::unordered_map<juce::String, std::unique_ptr<RingBuffer>> histories;
    std::unordered_map<juce::String, std::unique_ptr<LambdaComponent>> traces;
    std::unordered_map<juce::String, juce::Colour> colours;
    std::vector<juce::String> order; // names in order of first appearance, for the legend
    LambdaComponent plot;
    LambdaButton holdButton { {} };
    LambdaComponent overlay;
    bool dirty = false;
    bool autorange = false;
    std::atomic<bool> hold { false };
    double spanStart = 0.0, spanEnd = 1.0;
    double rangeMinimum = 0.0, rangeMaximum = 1.0;
    double cursor = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProbeWindow)
};

/** The window of that name, created (and shown) when there is none. */
ProbeWindow* getWindow (const juce::String& name);
/** Deletes the window of that name; nothing when there is none. */
void closeWindow (const juce::String& name);

} // namespace Zo::Pim::Plotter

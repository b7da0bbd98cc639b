/*
 * Carries blocks of samples from producer threads to desktop windows that plot them. A frame
 * collects its probes and hands them to the message thread when it is destroyed; there the window
 * of that name is found or created and appends each block to the probe's ring buffer. Appending
 * only marks the window dirty: a timer tick later refreshes the automatic range and asks for a
 * repaint. Painting and ranging both reduce a history to one minimum and maximum per pixel column.
 * Windows belong to a process-wide registry without locking, so finding, closing and updating them
 * must stay on the message thread.
 */
#include "toolkit/widgets/meters/Plotter.h"

#include <cmath>
#include <limits>
#include <map>

namespace Zo::Pim::Plotter
{

namespace
{
    const juce::Colour background (60, 60, 60), plotBackground (30, 30, 30), legendText (180, 180, 180);

    // The process-wide windows by name. Deleted at JUCE's shutdown with the
    // other such objects, while the desktop still exists to take them down.
    class WindowRegistry : public juce::DeletedAtShutdown
    {
    public:
        ~WindowRegistry() override
        {
            // The windows go while the registry is still registered. Once the instance is cleared,
            // closeWindow finds no registry and does nothing.
            windows.clear();
            clearSingletonInstance();
        }

        std::map<juce::String, std::unique_ptr<ProbeWindow>> windows;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WindowRegistry)
    };

    JUCE_IMPLEMENT_SINGLETON (WindowRegistry)

    double lerp (double a, double b, double t) { return (1.0 - t) * a + t * b; }
} // namespace

//==============================================================================
Frame::Frame (const juce::String& name, int perProbe, double v, int length)
    : windowName (name), samplesPerProbe (std::max (0, perProbe)), value (v), historyLength (length)
{
}

Frame::~Frame()
{
    // The callback owns everything it needs, since the frame is gone by the time it runs. It is
    // mutable so that the probes can be moved on into the window; in a const lambda the same
    // std::move would copy every block. Because getWindow creates on demand, a frame that arrives
    // after closeWindow opens a new window.
    juce::MessageManager::callAsync (
        [name = windowName, probes = std::move (probes), perProbe = samplesPerProbe, v = value, length = historyLength]() mutable {
            if (auto* window = getWindow (name))
                window->updateProbes (std::move (probes), perProbe, v, length);
        });
}

void Frame::addProbe (const juce::String& name, const float* samples, float minimum, float maximum, int colour)
{
    // The block starts as zeros and keeps its full length, so a null pointer with samplesPerProbe
    // 4 adds four zeros instead of leaving a hole in the history. The constructor has raised a
    // negative length to 0, which keeps the cast to size_t from wrapping.
    Probe probe { name, std::vector<float> (static_cast<size_t> (samplesPerProbe)), minimum, maximum, colour };
    if (samples != nullptr)
        std::copy (samples, samples + samplesPerProbe, probe.samples.begin());
    probes.push_back (std::move (probe));
}

//==============================================================================
RingBuffer::RingBuffer (int n) : capacity (std::max (1, n)), storage (static_cast<size_t> (capacity) + 1, 0.0f) {}

// The storage has one slot more than the capacity, so equal indices mean empty and a full ring
// still has them apart. With capacity 4 there are 5 slots: read 3 and write 1 give 1 - 3 + 5 = 3
// samples.
int RingBuffer::size() const noexcept
{
    return writeIndex >= readIndex ? writeIndex - readIndex : writeIndex - readIndex + capacity + 1;
}

void RingBuffer::append (const float* samples, int n)
{
    if (samples == nullptr || n <= 0)
        return;
    if (n > capacity)
    {
        // Only the newest samples fit; copying all of them would run round
        // the ring over the read index.
        samples += n - capacity;
        n = capacity;
    }
    // The read index moves past the samples about to be overwritten before anything is copied.
    // With capacity 4, 3 samples held and 2 arriving, the excess is 1 and the oldest sample is
    // dropped.
    const int excess = size() + n - capacity;
    if (excess > 0)
        readIndex = (readIndex + excess) % (capacity + 1);

    const int slots = capacity + 1;
    for (int i = 0; i < n;)
    {
        // A block that crosses the end of the storage is copied in two pieces. With 5 slots, write
        // index 4 and 3 samples, one goes to slot 4 and two to slots 0 and 1, leaving the write
        // index at 2.
        const int piece = std::min (n - i, slots - writeIndex);
        std::copy (samples + i, samples + i + piece, storage.begin() + writeIndex);
        writeIndex = (writeIndex + piece) % slots;
        i += piece;
    }
    count = size();
}

// The position is not checked: it must lie in 0 to size() - 1, or the result is a stale or unused
// slot.
float RingBuffer::at (int position) const
{
    return storage[static_cast<size_t> ((readIndex + position) % (capacity + 1))];
}

std::pair<float, float> RingBuffer::getMinMax (int start, int end) const
{
    start = std::max (0, start);
    end = std::min (end, size());
    if (end <= start)
        return { 0.0f, 0.0f };

    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    const int slots = capacity + 1;
    // Scans the physical slots directly, without a modulo per sample: the first piece runs at most
    // to the end of the storage, and a second one continues from slot 0.
    int index = (readIndex + start) % slots;
    for (int remaining = end - start; remaining > 0;)
    {
        const int piece = std::min (remaining, slots - index);
        for (int i = index; i < index + piece; ++i)
        {
            const float v = storage[static_cast<size_t> (i)];
            // A comparison with NaN is false, so std::min and std::max would pass over it
            // silently. Returning it at once lets the painter mark the column.
            if (std::isnan (v))
                return { v, v };
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
        remaining -= piece;
        index = 0;
    }
    return { lo, hi };
}

std::optional<float> RingBuffer::getSampleNearest (double fraction) const
{
    const int n = size();
    // With no samples the upper limit below would be -1.
    if (n == 0)
        return std::nullopt;
    // At the end of the span the nearest position is n itself: one past the
    // newest sample.
    const int position = juce::jlimit (0, n - 1, static_cast<int> (std::round (n * fraction)));
    return at (position);
}

//==============================================================================
ProbeWindow::ProbeWindow (const juce::String& name)
    : juce::DocumentWindow (name, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);

    plot.setPaintFunction ([] (LambdaComponent*, juce::Graphics& g) { g.fillAll (plotBackground); });
    plot.setSize (600, 200);
    // The plot is a member, so the window must not delete it. Passing true fits the window around
    // the plot's 600 x 200.
    setContentNonOwned (&plot, true);

    holdButton.setPaintFunction ([] (LambdaButton* b, juce::Graphics& g) {
        g.setColour (b->getToggleState() ? juce::Colour (255, 0, 0) : juce::Colour (170, 170, 170));
        g.drawFittedText ("HOLD", b->getLocalBounds(), juce::Justification::centred, 1);
    });
    holdButton.setClickFunction ([this] (LambdaButton* b) { hold.exchange (b->getToggleState()); });
    holdButton.setClickingTogglesState (true);
    // Keeps the button above the overlay, which updateProbes brings to the front again for each
    // new trace.
    holdButton.setAlwaysOnTop (true);
    plot.addAndMakeVisible (holdButton);

    overlay.setPaintFunction ([this] (LambdaComponent* c, juce::Graphics& g) { paintOverlay (g, *c); });
    // The legend and cursor lie over the traces without taking their mouse.
    overlay.setInterceptsMouseClicks (false, false);
    plot.addAndMakeVisible (overlay);

    plot.setResizedFunction ([this] (LambdaComponent*) { layOutPlot(); });
    // The plot got its size before the resize function was set, so the first layout has to be
    // asked for.
    layOutPlot();

    timer.setCallback ([this] { tick(); });
    timer.setInterval (16);
    timer.start();
}

ProbeWindow::~ProbeWindow()
{
    // Stopped first, so that no tick reaches the traces and histories while they are being taken
    // down.
    timer.stop();
    for (auto& [name, trace] : traces)
        trace->removeMouseListener (this);
    plot.removeChildComponent (&overlay);
    plot.removeChildComponent (&holdButton);
    clearContentComponent();
    // Traces go before histories because their paint functions hold plain pointers to the ring
    // buffers.
    traces.clear();
    histories.clear();
}

void ProbeWindow::layOutPlot()
{
    holdButton.setBounds (2, 0, 60, 26);
    // Leaves 30 pixels above for the hold button and 56 below for the legend: a plot 200 high
    // gives traces of 114. All traces share this one area and are drawn over each other. In a very
    // low plot the height would turn negative, hence the limit of 0 below.
    const auto traceArea = plot.getLocalBounds().withTrimmedTop (30).withTrimmedBottom (56);
    for (auto& [name, trace] : traces)
        trace->setBounds (traceArea.withHeight (std::max (0, traceArea.getHeight())));
    overlay.setBounds (plot.getLocalBounds());
}

// The window keeps ownership; the pointer is valid only as long as the window is.
const RingBuffer* ProbeWindow::getHistory (const juce::String& name) const
{
    const auto it = histories.find (name);
    return it != histories.end() ? it->second.get() : nullptr;
}

juce::Component* ProbeWindow::getTrace (const juce::String& name) const
{
    const auto it = traces.find (name);
    return it != traces.end() ? it->second.get() : nullptr;
}

// Switching it off keeps the last limits found, and probes without a fixed range go on using them.
void ProbeWindow::setAutorange (bool on)
{
    autorange = on;
    dirty = true;
    repaint();
}

void ProbeWindow::updateProbes (std::vector<Probe> probes, int, double, int historyLength)
{
    // Frames that arrive during a hold are dropped, not queued, so after release the history
    // continues with a gap in time that the trace does not show.
    if (hold.load())
        return;

    for (auto& probe : probes)
    {
        // The first block of a name fixes its history length, colour and range; later frames
        // contribute only their samples. Two probes of the same name in one frame are appended to
        // the same history one after the other.
        if (traces.find (probe.name) == traces.end())
        {
            auto history = std::make_unique<RingBuffer> (historyLength);
            auto trace = std::make_unique<LambdaComponent>();
            // The integer is read as ARGB, so it needs its alpha bits: 0xff00ff00 is opaque green,
            // 0x0000ff00 is invisible.
            const juce::Colour colour (static_cast<juce::uint32> (probe.colour));
            // The plain pointer stays good when the unique_ptr moves into the map below, since the
            // ring buffer itself does not move.
            trace->setPaintFunction ([this, h = history.get(), colour, copy = probe] (LambdaComponent* c, juce::Graphics& g) {
                paintTrace (g, *c, *h, colour, copy);
            });
            // The traces cover the plot and receive the mouse themselves; listening to them brings
            // their clicks and drags to the window's handlers.
            trace->addMouseListener (this, true);
            plot.addAndMakeVisible (*trace);
            overlay.toFront (false);
            histories[probe.name] = std::move (history);
            traces[probe.name] = std::move (trace);
            colours[probe.name] = colour;
            order.push_back (probe.name);
            layOutPlot();
        }
        histories[probe.name]->append (probe.samples.data(), static_cast<int> (probe.samples.size()));
    }
    dirty = true;
}

void ProbeWindow::tick()
{
    if (! dirty)
        return;
    // Runs before the repaints are requested, so that the traces are drawn with the new limits.
    updateAutorange();
    for (auto& [name, trace] : traces)
        trace->repaint();
    plot.repaint();
    dirty = false;
}

// Maps each pixel column to a stretch of positions within the visible span. With 100 samples,
// width 10 and the full span, column 0 runs from 0 to 9.9 and covers positions 0 to 9; column 1
// runs from 9.9 to 19.8 and covers 9 to 19. Rounding outwards makes neighbours share a sample, so
// the vertical strokes join up.
std::vector<ProbeWindow::ColumnRange> ProbeWindow::computeColumns (const RingBuffer& history, int width) const
{
    std::vector<ColumnRange> columns (static_cast<size_t> (std::max (0, width)));
    const int n = history.size();
    for (int i = 0; i < width; ++i)
    {
        const double from = (n - 1) * lerp (spanStart, spanEnd, static_cast<double> (i) / width);
        const double to = (n - 1) * lerp (spanStart, spanEnd, static_cast<double> (i + 1) / width);
        // The columns end before position ceil(to); the last one would end
        // before the newest sample and leave it out of trace and range alike.
        const int end = i == width - 1 ? n : static_cast<int> (std::ceil (to));
        const auto [lo, hi] = history.getMinMax (static_cast<int> (std::floor (from)), end);
        columns[static_cast<size_t> (i)] = { lo, hi };
    }
    return columns;
}

// Uses the same columns as the traces, which are as wide as the plot, and finds one range for all
// histories together. Columns holding NaN or infinity are skipped; when no finite column is left,
// lo stays above hi and the previous range is kept.
void ProbeWindow::updateAutorange()
{
    if (! autorange)
        return;
    const int width = plot.getWidth();
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (auto& [name, history] : histories)
        for (const auto& column : computeColumns (*history, width))
            if (std::isfinite (column.minimum) && std::isfinite (column.maximum))
            {
                lo = std::min (lo, static_cast<double> (column.minimum));
                hi = std::max (hi, static_cast<double> (column.maximum));
            }
    if (lo <= hi)
    {
        rangeMinimum = lo;
        rangeMaximum = hi;
    }
}

void ProbeWindow::paintTrace (juce::Graphics& g, juce::Component& trace, const RingBuffer& history, juce::Colour colour,
                              const Probe& probe) const
{
    const int W = trace.getWidth();
    const float H = static_cast<float> (trace.getHeight());
    double lo = probe.minimum, hi = probe.maximum;
    // The probe's own range applies only when its ends differ and autorange is off.
    if (lo == hi || autorange)
    {
        lo = rangeMinimum;
        hi = rangeMaximum;
    }
    // Maps hi to the top and lo to the bottom: with a range of -1 to 1 and height 100, 0.5 lands
    // at 25. An empty range gives 0 instead of a division by zero.
    const auto yOf = [&] (double v) { return lo < hi ? static_cast<float> ((1.0 - (v - lo) / (hi - lo)) * H) : 0.0f; };

    g.setColour (juce::Colour (60, 60, 60));
    g.fillRect (0.0f, yOf (0.0), static_cast<float> (W), 1.0f);

    const auto columns = computeColumns (history, W);
    for (int x = 0; x < W; ++x)
    {
        const auto& c = columns[static_cast<size_t> (x)];
        if (std::isfinite (c.minimum) && std::isfinite (c.maximum))
        {
            const float top = yOf (c.maximum), bottom = yOf (c.minimum), middle = (top + bottom) / 2.0f;
            g.setColour (colour);
            // Widened to at least one pixel, or a flat signal would have no height: top and bottom
            // at 25 are drawn from 24.5 to 25.5.
            g.drawVerticalLine (x, std::min (top, middle - 0.5f), std::max (bottom, middle + 0.5f));
        }
        else
        {
            // A full-height red line marks a column with a NaN or infinite sample.
            g.setColour (juce::Colour (255, 0, 0));
            g.drawVerticalLine (x, 0.0f, H);
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawText (juce::String (hi), juce::Rectangle<int> (0, 0, W, 15), juce::Justification::centredRight);
    g.drawText (juce::String (lo), juce::Rectangle<int> (0, trace.getHeight() - 15, W, 15), juce::Justification::centredRight);
}

void ProbeWindow::paintOverlay (juce::Graphics& g, juce::Component& c) const
{
    const int H = c.getHeight();
    for (size_t k = 0; k < order.size(); ++k)
    {
        const auto& name = order[k];
        const int x = 20 + 96 * static_cast<int> (k);
        // at() throws on an unknown name; updateProbes enters each name into the histories,
        // colours and order together.
        g.setColour (colours.at (name));
        g.fillRect (x - 18, H - 53, 16, 50);
        g.setColour (legendText);
        g.drawFittedText (name, { x, H - 53, 80, 25 }, juce::Justification::centredLeft, 1);
        if (const auto value = histories.at (name)->getSampleNearest (cursor))
            g.drawFittedText (juce::String (*value), { x, H - 25, 80, 25 }, juce::Justification::centredLeft, 1);
    }
    g.setColour (legendText);
    const double span = spanEnd - spanStart;
    // The cursor is a fraction of the whole history and is converted to the visible span here:
    // cursor 0.5 in a span of 0.4 to 0.6 stands at 300 of 600 pixels.
    const float x = span > 0.0 ? static_cast<float> ((cursor - spanStart) / span * c.getWidth()) : 0.0f;
    g.drawLine (x, 0.0f, x, static_cast<float> (H));
}

void ProbeWindow::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        mouseDrag (e);
        return;
    }
    juce::PopupMenu menu;
    menu.addItem (1, "Autorange", true, autorange);
    // The menu answers later, when closeWindow may already have deleted this window; the safe
    // pointer is null then.
    juce::Component::SafePointer<ProbeWindow> window (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [window] (int result) {
        if (window != nullptr && result == 1)
            window->setAutorange (! window->autorange);
    });
}

void ProbeWindow::mouseDrag (const juce::MouseEvent& e)
{
    // The position is relative to the component that received the event, a trace or the window
    // itself, so the width must come from the same one.
    const int width = e.eventComponent != nullptr ? e.eventComponent->getWidth() : getWidth();
    if (width <= 0)
        return;
    cursor = juce::jlimit (0.0, 1.0, spanStart + (spanEnd - spanStart) * (e.position.x / width));
    plot.repaint();
}

void ProbeWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double s = spanEnd - spanStart;
    if (e.mods.isCtrlDown())
    {
        // Zooms around the pointer: c is its fraction of the width, and the change d is split so
        // that the point under it stays put. With the full span, the pointer at 0.5 and deltaY
        // 0.5, d is -0.25 and the span becomes 0.125 to 0.875.
        const double c = getWidth() > 0 ? e.getEventRelativeTo (this).position.x / getWidth() : 0.0;
        const double d = -wheel.deltaY * s * 0.5;
        spanStart -= c * d;
        spanEnd += (1.0 - c) * d;
    }
    else
    {
        double shift = -s * wheel.deltaY * 0.5;
        // Limiting the shift, not the two ends, keeps the zoom unchanged when panning reaches
        // either end of the history.
        shift = juce::jlimit (-spanStart, 1.0 - spanEnd, shift);
        spanStart += shift;
        spanEnd += shift;
    }
    spanStart = juce::jlimit (0.0, 1.0, spanStart);
    spanEnd = juce::jlimit (0.0, 1.0, spanEnd);
    dirty = true;
}

// Only takes the window off the desktop. It stays in the registry with its histories and still
// receives frames; closeWindow is what deletes it.
void ProbeWindow::closeButtonPressed()
{
    removeFromDesktop();
}

//==============================================================================
ProbeWindow* getWindow (const juce::String& name)
{
    auto& windows = WindowRegistry::getInstance()->windows;
    // Inserts an empty slot for a new name, filled just below. The registry owns the window, so
    // the returned pointer dies with closeWindow or at shutdown.
    auto& slot = windows[name];
    if (slot == nullptr)
    {
        slot = std::make_unique<ProbeWindow> (name);
        slot->addToDesktop();
        slot->setVisible (true);
        slot->setResizable (true, false);
    }
    return slot.get();
}

void closeWindow (const juce::String& name)
{
    // Does not create a registry merely to find it empty.
    if (auto* registry = WindowRegistry::getInstanceWithoutCreating())
        registry->windows.erase (name);
}

} // namespace Zo::Pim::Plotter

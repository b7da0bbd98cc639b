/*
 * Implements the rows whose values come from files: audio, microphone calibration and
 * virtual-device response. A button opens the dialog of the base class, and the chosen file goes
 * to a load function that stores a new object in the node. Nothing is displayed from there
 * directly: the audio row follows the property through `update`, whose callback refresh() rebuilds
 * the peak, the thumbnail and the temporary WAV together. The other two rows keep no copy of their
 * value and read the node again when they need it.
 */
#include "analysis/records/ValuePropertyEditors.h"

#include "analysis/records/ResponseCode.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MicResponse.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/ValueTexts.h"
#include "common/state/VMResponse.h"
#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/RegularFile.h"

#include <cmath>
#include <limits>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    const juce::Colour waveColour { 242, 101, 34 };
    constexpr float peakFloorDb = -144.0f;
    constexpr int outputBufferBytes = 32768;

    // Calibration and response texts are a few kilobytes.
    constexpr juce::int64 maxTextFileBytes = 8 * 1024 * 1024;

    // Only regular files: a FIFO would block the message thread on opening and
    // a device such as /dev/zero would never end. The WAV reader bounds what
    // it reads itself.
    std::unique_ptr<juce::InputStream> openForReading (const juce::File& file,
                                                       juce::int64 maxBytes = std::numeric_limits<juce::int64>::max())
    {
        if (! Pim::isRegularFile (file, maxBytes))
            return nullptr;
        auto stream = file.createInputStream();
        // A missing stream and one that failed to open both come out as null, so a caller has one
        // case to handle.
        return stream != nullptr && stream->openedOk() ? std::move (stream) : nullptr;
    }
} // namespace

//==============================================================================
AudioBufferPropertyEditor::AudioBufferPropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 80),
      loadButton (makeCaptionedButton ("LOAD WAV")),
      saveButton (makeCaptionedButton ("SAVE WAV")),
      clearButton (makeCaptionedButton ("X"))
{
    loadButton->setClickFunction ([this] (Pim::LambdaButton*) {
        chooseFile ("CHOOSE WAV FILE", "*.wav", false, [this] (const juce::File& file) { loadWav (file); });
    });
    saveButton->setClickFunction ([this] (Pim::LambdaButton*) {
        if (readNodeBuffer (node, key) != nullptr)
            chooseFile ("CHOOSE WAV FILE", "*.wav", true, [this] (const juce::File& file) { saveWav (file); });
    });
    clearButton->setClickFunction ([this] (Pim::LambdaButton*) { clear(); });
    for (auto* button : { loadButton.get(), saveButton.get(), clearButton.get() })
        addAndMakeVisible (button);

    waveform.setPaintFunction ([this] (Pim::LambdaComponent* c, juce::Graphics& g) {
        // The thumbnail is null until refresh() first sees a buffer. It outlives a removed value,
        // so the enabled flag is what keeps an old waveform from being drawn.
        if (thumbnail == nullptr || ! c->isEnabled() || ! (thumbnail->getTotalLength() > 0.0))
            return;
        // The last argument is a vertical zoom. If the first channel is silent and the second
        // peaks at 0.5, refresh() applies no gain and a zoom of about 2 fills the height here.
        // Complete silence keeps 1 instead of dividing by zero.
        const auto approximatePeak = thumbnail->getApproximatePeak();
        g.setColour (waveColour);
        thumbnail->drawChannels (g, c->getLocalBounds(), 0.0, thumbnail->getTotalLength(),
                                 approximatePeak > 0.0f ? 1.0f / approximatePeak : 1.0f);
    });
    waveform.setMouseDragFunction ([this] (Pim::LambdaComponent*, const juce::MouseEvent&) { startDrag(); });
    // Releasing the mouse arms startDrag() for the next gesture.
    waveform.setMouseUpFunction ([this] (Pim::LambdaComponent*, const juce::MouseEvent&) { dragging = false; });
    addAndMakeVisible (waveform);

    // Keys and callback are in place before attaching, so no update can arrive half configured.
    update.setKeys ({ key });
    update.setCallback ([this] { refresh(); });
    update.attachTo (&controller, true);
    // A size set while the base class was being constructed could not reach this override, so the
    // children are placed explicitly.
    resized();
}

AudioBufferPropertyEditor::~AudioBufferPropertyEditor()
{
    // The callback captures `this`, so it is detached before anything refresh() uses goes away.
    // The thumbnail refers to `formats` and `thumbnailCache` and is released ahead of both.
    update.detach();
    thumbnail.reset();
}

void AudioBufferPropertyEditor::loadWav (const juce::File& file)
{
    // The var takes its own reference before the temporary pointer expires at the end of the
    // statement. The display changes later, through refresh().
    node.setProperty (key, juce::var (readAudioBufferFromStream (openForReading (file)).get()));
}

bool AudioBufferPropertyEditor::saveWav (const juce::File& file) const
{
    // Read again here, since the property may have changed while the dialog was open.
    const auto buffer = readNodeBuffer (node, key);
    return buffer != nullptr && writeBufferAsWav (*buffer, file);
}

// A new object replaces the old one instead of emptying it in place, so whoever still holds the
// old buffer keeps its samples.
void AudioBufferPropertyEditor::clear() { node.setProperty (key, juce::var (new RefCountedAudioBuffer())); }

juce::String AudioBufferPropertyEditor::getPeakText() const
{
    // A peak of 0.5 gives about -6 dB. One of 1e-8 would give -160 and is held at -144; zero skips
    // the logarithm, which would be minus infinity.
    const auto db = peak > 0.0f ? juce::jmax (peakFloorDb, 20.0f * std::log10 (peak)) : peakFloorDb;
    return "Peak = " + formatDecibels (db, 1, peakFloorDb, false, true);
}

juce::Rectangle<int> AudioBufferPropertyEditor::getKeyArea() const
{
    auto area = PropertyEditor::getKeyArea();
    // Reserves the measured text plus a gap of 10 pixels, so a long key is shortened before it
    // runs into the peak. The key's area therefore changes with the peak.
    area.removeFromRight (getKeyFont().getStringWidth (getPeakText()) + 10);
    return area;
}

void AudioBufferPropertyEditor::paint (juce::Graphics& g)
{
    PropertyEditor::paint (g);
    g.setColour (juce::Colours::white);
    // The qualified call is deliberate: the override leaves out the very room this text is drawn
    // in.
    g.drawText (getPeakText(), PropertyEditor::getKeyArea(), juce::Justification::centredRight, false);
}

void AudioBufferPropertyEditor::resized()
{
    placeButtonRow ({ loadButton.get(), saveButton.get(), clearButton.get() }, getWidth() / 2 + 5);
    // The buttons end at y = 27, so the waveform starts just below. A row of 400 by 80 gives it x
    // = 205, y = 28, a width of 190 and a height of 50.
    waveform.setBounds (getWidth() / 2 + 5, 28, getWidth() - getWidth() / 2 - 10, getHeight() - 30);
}

void AudioBufferPropertyEditor::refresh()
{
    const auto buffer = RefCountedAudioBuffer::fromVar (node.getProperty (key));
    if (buffer == nullptr)
    {
        // Disabling the waveform blanks it, and deleting the file leaves startDrag() nothing to
        // offer.
        waveform.setEnabled (false);
        deleteTemporaryWav();
        waveform.repaint();
        repaint();
        return;
    }

    const auto& audio = buffer->buffer;
    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();
    // The sample rate matters for the file and the drawing but not for the peak: a buffer with
    // samples and a rate of 0 still gets its peak measured below.
    const auto usable = buffer->sampleRate > 0.0 && numChannels > 0 && numSamples > 0;

    // The file always holds the buffer shown, never an earlier one: that is
    // what a drag out of the window hands over.
    if (! usable || ! writeBufferAsWav (*buffer, temporaryWav.getFile()))
        deleteTemporaryWav();
    waveform.setEnabled (usable);

    // Each thumbnail point covers 16 samples, so 48000 samples take 3000 points.
    thumbnail = std::make_unique<juce::AudioThumbnail> (16, formats, thumbnailCache);
    thumbnail->reset (numChannels, buffer->sampleRate, numSamples);

    peak = 0.0f;
    if (numChannels > 0 && numSamples > 0)
    {
        // The gain goes to a copy because the buffer itself is shared with the node. A first
        // channel peaking at 0.25 is scaled by 4, and the other channels by the same factor, which
        // keeps their relative levels.
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (audio);
        peak = audio.getMagnitude (0, 0, numSamples);
        if (peak > 0.0f)
            copy.applyGain (1.0f / peak);
        thumbnail->addBlock (0, copy, 0, numSamples);
    }

    waveform.repaint();
    // The whole row is repainted too, since both the peak text and the room left for the key may
    // have changed.
    repaint();
}

void AudioBufferPropertyEditor::startDrag()
{
    // Drag events keep coming while the mouse moves; only the first of a gesture goes further.
    if (dragging)
        return;
    const auto& file = temporaryWav.getFile();
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&waveform))
        if (file.existsAsFile())
            container->startDragging (file.getFullPathName(), &waveform);
    // Set even when no drag began, so a gesture without a file is not retried on every movement.
    dragging = true;
}

void AudioBufferPropertyEditor::deleteTemporaryWav()
{
    const auto& file = temporaryWav.getFile();
    // Another program may still hold the file open, for instance after a drop, so deletion is
    // tried up to five times. The pauses block the message thread for 250 ms at worst; without a
    // file the loop ends at once.
    for (int attempt = 0; attempt < 5 && file.exists(); ++attempt)
    {
        if (file.deleteFile())
            break;
        juce::Thread::sleep (50);
    }
}

//==============================================================================
MicResponsePropertyEditor::MicResponsePropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 80),
      loadButton (makeCaptionedButton ("LOAD ECF")),
      clearButton (makeCaptionedButton ("X"))
{
    loadButton->setClickFunction ([this] (Pim::LambdaButton*) {
        chooseFile ("CHOOSE ECF FILE", "*.txt", false, [this] (const juce::File& file) { loadCalibration (file); });
    });
    clearButton->setClickFunction ([this] (Pim::LambdaButton*) { clear(); });
    addAndMakeVisible (*loadButton);
    addAndMakeVisible (*clearButton);
    resized();
}

MicResponsePropertyEditor::~MicResponsePropertyEditor() = default;

void MicResponsePropertyEditor::loadCalibration (const juce::File& file)
{
    juce::String error;
    // A null response never reaches the node, and the reason goes to the log. loadWav differs: it
    // stores whatever its reader returns.
    if (const auto response = MicResponse::fromFile (file, error))
        node.setProperty (key, juce::var (response.get()));
    else
        juce::Logger::writeToLog ("Calibration \"" + file.getFullPathName() + "\" not loaded: " + error);
}

void MicResponsePropertyEditor::clear() { node.setProperty (key, juce::var (new MicResponse())); }

void MicResponsePropertyEditor::resized()
{
    // In a row 400 wide the load button starts at x = 205 and "X" at 260.
    placeButtonRow ({ loadButton.get(), clearButton.get() }, getWidth() / 2 + 5);
}

//==============================================================================
VMResponsePropertyEditor::VMResponsePropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 80),
      loadButton (makeCaptionedButton ("LOAD TXT")),
      exportButton (makeCaptionedButton ("EXPORT CODE")),
      clearButton (makeCaptionedButton ("X"))
{
    loadButton->setClickFunction ([this] (Pim::LambdaButton*) {
        chooseFile ("CHOOSE TXT FILE", "*.txt", false, [this] (const juce::File& file) { loadResponse (file); });
    });
    // Without a response there is nothing to export: no dialog, so that no
    // file is chosen (and no older one touched) for nothing.
    exportButton->setClickFunction ([this] (Pim::LambdaButton*) {
        if (VMResponse::fromVar (node.getProperty (key)) != nullptr)
            chooseFile ("CHOOSE HPP FILE", "*.hpp", true, [this] (const juce::File& file) { exportCode (file); });
    });
    clearButton->setClickFunction ([this] (Pim::LambdaButton*) { clear(); });
    for (auto* button : { loadButton.get(), exportButton.get(), clearButton.get() })
        addAndMakeVisible (button);
    resized();
}

VMResponsePropertyEditor::~VMResponsePropertyEditor() = default;

void VMResponsePropertyEditor::loadResponse (const juce::File& file)
{
    // The bounded reader: a FIFO or device is refused, the size bounded, the
    // bytes checked to be UTF-8.
    juce::String text, error;
    if (! Pim::readBoundedTextFile (file, maxTextFileBytes, text, &error))
    {
        juce::Logger::writeToLog ("Response \"" + file.getFullPathName() + "\" not loaded: " + error);
        return;
    }
    // The stream reads the string's bytes without copying them, so `text` must outlive it.
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    node.setProperty (key, juce::var (VMResponse::fromTextStream (stream).get()));
}

bool VMResponsePropertyEditor::exportCode (const juce::File& file) const
{
    const auto response = VMResponse::fromVar (node.getProperty (key));
    // The response is tested first, so that without one no directory is created. Otherwise missing
    // parent directories are made here, before the temporary file needs them.
    if (response == nullptr || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    VMResponseDescriptor descriptor;
    descriptor.referenceLevel = response->referenceLevel;
    descriptor.width = response->width;
    // Frequencies and levels are separate lists. With three frequencies and two levels, two pairs
    // are written and the third frequency is dropped.
    const auto count = std::min (response->frequencies.size(), response->levels.size());
    for (size_t i = 0; i < count; ++i)
        descriptor.pairs.emplace_back (response->frequencies[i], response->levels[i]);
    const auto text = writeResponseAsCode (descriptor);

    // Written beside the target, which is replaced only by a complete file.
    // A flush that the system cuts short is not reported as an error, so the
    // file's size is checked as well.
    const juce::TemporaryFile temporary (file);
    // Counts the final zero byte. With level 0, width 1 and no pairs the text has 22 bytes, so 23
    // are expected.
    const auto length = (juce::int64) text.getNumBytesAsUTF8() + 1;
    {
        juce::FileOutputStream out (temporary.getFile(), outputBufferBytes);
        if (! out.openedOk())
            return false;
        auto ok = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ok = ok && out.writeByte (0);
        // Buffered bytes may fail only when they reach the disk, so the status is read after the
        // flush.
        out.flush();
        if (! ok || out.getStatus().failed())
            return false;
    }
    // The size is compared first; a mismatch returns false without touching the target.
    return temporary.getFile().getSize() == length && temporary.overwriteTargetFileWithTemporary();
}

void VMResponsePropertyEditor::clear() { node.setProperty (key, juce::var (new VMResponse())); }

void VMResponsePropertyEditor::resized()
{
    // In a row 400 wide the buttons start at x = 205, 260 and 315.
    placeButtonRow ({ loadButton.get(), exportButton.get(), clearButton.get() }, getWidth() / 2 + 5);
}
} // namespace Zo::Products::Qel3::Common::State

/*
 * Checks the inspector's property rows against a live node: their size and layout, the values they
 * write and show, and the files they load, save and export. A widget or a load writes straight
 * into the node, while a change made on the node reaches the widgets when the update queue runs,
 * so tests call processAll before they look at a row again. Button clicks travel through the
 * message loop, which the click helper pumps. Files live in scratch folders, and the loading tests
 * share one fixture that ties node, controller and rows together.
 */
#include "analysis/records/PropertyEditors.h"
#include "analysis/records/ResponseCode.h"
#include "analysis/records/ValuePropertyEditors.h"
#include "common/state/MicResponse.h"
#include "common/state/VMResponse.h"
#include "tests/analysis/records/InspectorFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Common::State;
using namespace Zo::Testing::Inspector;

namespace
{
// Nothing reads these two constants; they exist so that their initialisers set up the GUI and the
// message thread before a test body here creates a component.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

const juce::Identifier recordingKey { "Recording" }, micKey { "Mic" }, deviceKey { "Device" };

// Relies on messages being delivered in the order they were posted: once the later callback has
// run, the click before it has been handled, so callers can check its effect on the next line.
void click (juce::Button& button)
{
    button.triggerClick();
    // triggerClick posts its click; a message for nothing else tells when it ran.
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    Zo::Testing::pumpMessagesUntil ([&done] { return done; });
}

// The folder is made first because the text cannot be written into one that does not exist.
// Returning the file lets a call stand directly as the argument of a load.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}
} // namespace

//==============================================================================
// The key is painted in the left half: a key too long for it ends in an
// ellipsis and fits; a short one is painted whole.
TEST (PropertyEditors, ALongKeyIsShortenedToItsHalfOfTheRow)
{
    static const juce::Identifier type { "InspectorLongKey" };
    // At 43 characters this key is far wider than the 190 pixels that a row leaves for it.
    const juce::Identifier longKey { "AVeryLongPropertyKeyThatNoHalfOfARowCanHold" };
    NodeTypeRegistry::registerNodeType (type, [&longKey] (NodeTypeDefinition& d) {
        d.properties[longKey] = PropertyDefinition::makeBool (false);
        d.properties[juce::Identifier ("On")] = PropertyDefinition::makeBool (false);
    });
    // The controller keeps to this queue by pointer, so the queue is declared first and destroyed
    // last.
    UpdateQueue queue;
    Node node (type);
    ValueTreeWidgetController controller (&queue, node);

    BoolPropertyEditor longRow (node, controller, longKey);
    const auto shown = longRow.getShownKey();
    EXPECT_TRUE (shown.endsWith ("...")) << shown;
    // Dropping the three dots must leave a prefix of the real key: the text is cut at its end, not
    // in the middle.
    EXPECT_TRUE (longKey.toString().startsWith (shown.dropLastCharacters (3))) << shown;
    // For a row 400 wide the limit is 400 / 2 - 10 = 190 pixels, measured in the font that the row
    // itself paints with.
    EXPECT_LE (PropertyEditor::getKeyFont().getStringWidthFloat (shown), (float) (longRow.getWidth() / 2 - 10));

    BoolPropertyEditor shortRow (node, controller, juce::Identifier ("On"));
    EXPECT_EQ (shortRow.getShownKey(), "On");
}

// Sizes of the seven rows, and where their widgets stand.
TEST (PropertyEditors, EveryRowHasItsSize)
{
    BoundNode bound;
    auto& node = bound.node;
    auto& controller = bound.controller;
    BoolPropertyEditor boolRow (node, controller, "Key10");
    TextPropertyEditor textRow (node, controller, "key2");
    EnumPropertyEditor enumRow (node, controller, "Mode");
    NumericPropertyEditor numericRow (node, controller, "Rate");
    AudioBufferPropertyEditor audioRow (node, controller, recordingKey);
    MicResponsePropertyEditor micRow (node, controller, micKey);
    VMResponsePropertyEditor deviceRow (node, controller, deviceKey);
    // A rectangle made of two numbers has its origin at 0, 0, which is what getLocalBounds
    // returns, so the sizes compare directly.
    const std::pair<const PropertyEditor*, juce::Rectangle<int>> rows[] = {
        { &boolRow, { 400, 50 } },
        { &textRow, { 400, 50 } },
        { &enumRow, { 400, 40 } },
        { &numericRow, { 400, 40 } },
        { &audioRow, { 400, 80 } },
        { &micRow, { 400, 80 } },
        { &deviceRow, { 400, 80 } },
    };
    for (const auto& [row, size] : rows)
        EXPECT_EQ (row->getLocalBounds(), size) << row->getKey().toString();

    // The widget of a simple row takes the right half; the value rows' buttons
    // stand in a row above the waveform.
    using R = juce::Rectangle<int>;
    // In a 400 wide row the right half starts at 200; a margin of 5 on both sides gives x = 205
    // and width 190, and heights of 50 - 10 = 40 or 40 - 10 = 30. Buttons on the value rows follow
    // each other with a gap of 5: 205 + 50 + 5 = 260, then 260 + 50 + 5 = 315. The waveform ends
    // at 28 + 50 = 78, inside the row's 80.
    const std::pair<const juce::Component*, R> widgets[] = {
        { &boolRow.getButton(), { 205, 5, 190, 40 } },
        { &textRow.getLabel(), { 205, 5, 190, 40 } },
        { &enumRow.getComboBox(), { 205, 5, 190, 30 } },
        { &numericRow.getSlider(), { 205, 5, 190, 30 } },
        { &audioRow.getLoadButton(), { 205, 7, 50, 20 } },
        { &audioRow.getSaveButton(), { 260, 7, 50, 20 } },
        { &audioRow.getClearButton(), { 315, 7, 20, 20 } },
        { &audioRow.getWaveform(), { 205, 28, 190, 50 } },
        { &micRow.getLoadButton(), { 205, 7, 50, 20 } },
        { &micRow.getClearButton(), { 260, 7, 20, 20 } },
        { &deviceRow.getLoadButton(), { 205, 7, 50, 20 } },
        { &deviceRow.getExportButton(), { 260, 7, 50, 20 } },
        { &deviceRow.getClearButton(), { 315, 7, 20, 20 } },
    };
    for (const auto& [widget, bounds] : widgets)
        EXPECT_EQ (widget->getBounds(), bounds) << widget->getName();
}

//==============================================================================
// Each simple row writes its widget's value into the node through its
// binding, and shows a value written elsewhere once the queue has run.
TEST (PropertyEditors, SimpleRowsWriteAndFollowTheNode)
{
    BoundNode bound;
    auto& node = bound.node;

    BoolPropertyEditor boolRow (node, bound.controller, "Key10");
    EXPECT_FALSE (boolRow.getButton().getToggleState());
    click (boolRow.getButton());
    // No processAll is needed in this direction: the binding has already stored the value when the
    // click has been handled.
    EXPECT_EQ (node.getProperty ("Key10"), juce::var (true));
    EXPECT_TRUE (boolRow.getButton().getToggleState());

    TextPropertyEditor textRow (node, bound.controller, "key2");
    EXPECT_EQ (textRow.getLabel().getText(), "start");
    // The synchronous notification runs the listeners before setText returns, so the node can be
    // checked at once. The combo box and the slider below are driven the same way.
    textRow.getLabel().setText ("other", juce::sendNotificationSync);
    EXPECT_EQ (node.getProperty ("key2"), juce::var ("other"));

    EnumPropertyEditor enumRow (node, bound.controller, "Mode");
    auto& combo = enumRow.getComboBox();
    ASSERT_EQ (combo.getNumItems(), 3);
    // The combo box shows display names while the node stores the values behind them: index 2
    // reads "Gamma" and is stored as "c", and a stored "a" later reads "Alpha".
    EXPECT_EQ (combo.getItemText (2), "Gamma");
    EXPECT_EQ (combo.getText(), "Beta");
    combo.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (node.getProperty ("Mode"), juce::var ("c"));

    NumericPropertyEditor numericRow (node, bound.controller, "Rate");
    auto& slider = numericRow.getSlider();
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 10.0);
    EXPECT_EQ (slider.getTextBoxWidth(), 80);
    EXPECT_EQ (slider.getTextBoxHeight(), 30);
    slider.setValue (7.0, juce::sendNotificationSync);
    // The cast compares the number alone, whether the property holds it as an integer or as a
    // double.
    EXPECT_EQ ((int) node.getProperty ("Rate"), 7);
    EXPECT_EQ (slider.getTextFromValue (7.0), "7");
    NumericPropertyEditor floatRow (node, bound.controller, "TrimLevel");
    // The text follows the property's type: the integer row prints 7 without decimals, the float
    // row prints two, so -1.5 becomes "-1.50".
    EXPECT_EQ (floatRow.getSlider().getTextFromValue (-1.5), "-1.50");

    // These writes bypass the widgets. One processAll afterwards has to bring the four rows up to
    // date together.
    node.setProperty ("Key10", false);
    node.setProperty ("key2", "again");
    node.setProperty ("Mode", "a");
    node.setProperty ("Rate", 2);
    bound.processAll();
    EXPECT_FALSE (boolRow.getButton().getToggleState());
    EXPECT_EQ (textRow.getLabel().getText(), "again");
    EXPECT_EQ (combo.getText(), "Alpha");
    EXPECT_EQ (slider.getValue(), 2.0);
}

//==============================================================================
// The peak is that of the first channel, shown in dB; no samples show the
// floor text.
TEST (PropertyEditors, PeakTextFollowsTheFirstChannel)
{
    // One buffer with the linear peak and the text expected for it; the description names the case
    // when a check fails.
    struct Case
    {
        const char* what;
        RefCountedAudioBuffer::Ptr buffer;
        float peak;
        const char* text;
    };
    // The peak is the largest absolute sample, so -0.5 beats 0.25 and gives 20 * log10 (0.5) =
    // -6.02, shown as -6.0. In the second case channel 0 peaks at 0.25, which is -12.04 dB; if the
    // -1.0 of the other channel counted, the text would read 0.0 dB.
    const Case cases[] = {
        { "one channel from -0.5 to 0.25", makeBuffer ({ { 0.1f, -0.5f, 0.25f, 0.0f } }), 0.5f, "Peak = -6.0 dB" },
        { "a louder second channel", makeBuffer ({ { 0.25f, -0.125f }, { 0.9f, -1.0f } }), 0.25f, "Peak = -12.0 dB" },
        { "silence", makeBuffer ({ { 0.0f, 0.0f } }), 0.0f, "Peak = -Inf dB" },
        { "an empty buffer", new RefCountedAudioBuffer(), 0.0f, "Peak = -Inf dB" },
    };

    BoundNode bound;
    AudioBufferPropertyEditor editor (bound.node, bound.controller, recordingKey);
    // A row whose property has not been given a buffer yet already shows the floor text.
    EXPECT_EQ (editor.getPeakText(), "Peak = -Inf dB");
    for (const auto& c : cases)
    {
        // The var takes a counted reference of its own, so the buffer is shared between the table
        // and the node and not copied.
        bound.node.setProperty (recordingKey, juce::var (c.buffer.get()));
        bound.processAll();
        EXPECT_FLOAT_EQ (editor.getPeak(), c.peak) << c.what;
        EXPECT_EQ (editor.getPeakText(), c.text) << c.what;
    }
}

// "X" on each value row leaves an empty value of the property's own type;
// the audio row then disables its waveform and drops its temporary file.
TEST (PropertyEditors, ClearLeavesAnEmptyValueOfTheOwnType)
{
    BoundNode bound;
    auto& node = bound.node;
    AudioBufferPropertyEditor audioRow (node, bound.controller, recordingKey);
    MicResponsePropertyEditor micRow (node, bound.controller, micKey);
    VMResponsePropertyEditor deviceRow (node, bound.controller, deviceKey);

    // The pointer from makeBuffer is a temporary that lives to the end of this statement; by then
    // the var holds its own reference, which keeps the buffer alive.
    node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f, -0.5f } }).get()));
    // A plain new is enough here because the object is reference counted: the var built from it
    // below takes ownership. It is filled before it goes into the node.
    auto* mic = new MicResponse();
    mic->frequencies = { 20.0f };
    mic->levels = { 1.0f };
    node.setProperty (micKey, juce::var (mic));
    // Level -6 and width 0.5 differ from those of an empty response, so the checks after the clear
    // cannot pass on values left over.
    node.setProperty (deviceKey, juce::var (new VMResponse (-6.0f, 0.5f, { { 20.0f, 1.0f } })));
    bound.processAll();
    // Waveform and temporary file must be there before the clear, or their absence afterwards
    // would prove nothing.
    ASSERT_TRUE (audioRow.getWaveform().isEnabled());
    ASSERT_TRUE (audioRow.getTemporaryWavFile().existsAsFile());
    ASSERT_TRUE (audioRow.getTemporaryWavFile().getFileName().endsWith (".wav"));

    click (audioRow.getClearButton());
    click (micRow.getClearButton());
    click (deviceRow.getClearButton());
    bound.processAll();

    // The property must still hold an object of its type, one without content, and not a void
    // value; code that reads it then needs no special case for a cleared row.
    const auto buffer = RefCountedAudioBuffer::fromVar (node.getProperty (recordingKey));
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer->sampleRate, 0.0);
    EXPECT_FALSE (audioRow.getWaveform().isEnabled());
    EXPECT_FALSE (audioRow.getTemporaryWavFile().exists());
    EXPECT_EQ (audioRow.getPeakText(), "Peak = -Inf dB");

    const auto micResponse = MicResponse::fromVar (node.getProperty (micKey));
    ASSERT_NE (micResponse, nullptr);
    EXPECT_TRUE (micResponse->frequencies.empty() && micResponse->levels.empty() && micResponse->thirdColumn.empty());

    const auto device = VMResponse::fromVar (node.getProperty (deviceKey));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->referenceLevel, 0.0f);
    // The width of an empty response is 1, not 0.
    EXPECT_EQ (device->width, 1.0f);
    EXPECT_TRUE (device->frequencies.empty() && device->levels.empty());

    // A value of another kind in the property: no waveform either.
    node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f } }).get()));
    bound.processAll();
    // The waveform has to be enabled again first; otherwise the check below would pass on the
    // state left by the clear.
    ASSERT_TRUE (audioRow.getWaveform().isEnabled());
    node.setProperty (recordingKey, juce::var ("not audio"));
    bound.processAll();
    EXPECT_FALSE (audioRow.getWaveform().isEnabled());
    EXPECT_FALSE (audioRow.getTemporaryWavFile().exists());
}

// "SAVE WAV" opens its dialog only for a buffer it can write, and "EXPORT
// CODE" only for a response: nothing to choose a file for otherwise.
TEST (PropertyEditors, SaveAndExportOpenNoDialogWithNothingToWrite)
{
    BoundNode bound;
    auto& node = bound.node;
    {
        // The block destroys this row while its file dialog is still open, before the next row
        // opens a dialog of its own.
        AudioBufferPropertyEditor audioRow (node, bound.controller, recordingKey);
        click (audioRow.getSaveButton());
        EXPECT_FALSE (audioRow.isChoosingFile());
        // This buffer has a sample but a rate of 0, and a WAV file cannot be written without a
        // sample rate.
        node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f } }, 0.0).get())); // no rate
        click (audioRow.getSaveButton());
        EXPECT_FALSE (audioRow.isChoosingFile());
        node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f } }).get()));
        click (audioRow.getSaveButton());
        EXPECT_TRUE (audioRow.isChoosingFile());
    }
    {
        VMResponsePropertyEditor deviceRow (node, bound.controller, deviceKey);
        // A void var set directly on the tree leaves the property with no response object at all.
        // That differs from the empty VMResponse below, which still counts as something to export.
        node.getValueTree().setProperty (deviceKey, juce::var(), nullptr);
        click (deviceRow.getExportButton());
        EXPECT_FALSE (deviceRow.isChoosingFile());
        node.setProperty (deviceKey, juce::var (new VMResponse()));
        click (deviceRow.getExportButton());
        EXPECT_TRUE (deviceRow.isChoosingFile());
    }
}

//==============================================================================
// The three rows that read files, on one bound node, beside a scratch folder.
struct FileRows : ::testing::Test
{
    // Members are built in this order and destroyed in reverse. The rows' initialisers use node
    // and bound, so those must stay above them, and the scratch folder outlasts the rows that work
    // with its files.
    const Zo::Testing::ScratchFolder scratch;
    BoundNode bound;
    Node& node = bound.node;
    MicResponsePropertyEditor micRow { node, bound.controller, micKey };
    VMResponsePropertyEditor deviceRow { node, bound.controller, deviceKey };
    AudioBufferPropertyEditor audioRow { node, bound.controller, recordingKey };
};

// The steps after "LOAD ECF", "LOAD TXT" and "LOAD WAV": what the file holds
// is stored; a file that cannot be read leaves a response as it was and
// stores an empty buffer.
TEST_F (FileRows, LoadingFromFiles)
{
    // The heading line holds no data pair and is skipped, lines may end in CRLF, and columns may
    // be split by spaces or tabs. Only the second data line has a third value, so thirdColumn gets
    // one entry against two frequencies: its indices do not match those of the other lists.
    micRow.loadCalibration (writeText (scratch / "mic.txt", "Sens 1 dB\r\n20 1\r\n1000\t2\t90\r\n"));
    const auto mic = MicResponse::fromVar (node.getProperty (micKey));
    ASSERT_NE (mic, nullptr);
    EXPECT_EQ (mic->frequencies, (std::vector<float> { 20.0f, 1000.0f }));
    EXPECT_EQ (mic->levels, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (mic->thirdColumn, (std::vector<float> { 90.0f }));

    // This format takes its two settings from labelled lines and accepts a comma as well as a
    // space between frequency and level.
    deviceRow.loadResponse (writeText (scratch / "device.txt", "Ref level: -6\nWidth: 0.8\n20 -1.5\n20000, 3\n"));
    const auto device = VMResponse::fromVar (node.getProperty (deviceKey));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->referenceLevel, -6.0f);
    EXPECT_FLOAT_EQ (device->width, 0.8f);
    EXPECT_EQ (device->frequencies, (std::vector<float> { 20.0f, 20000.0f }));
    EXPECT_EQ (device->levels, (std::vector<float> { -1.5f, 3.0f }));

    micRow.loadCalibration (scratch / "missing.txt");
    deviceRow.loadResponse (scratch / "missing.txt");
    deviceRow.loadResponse (scratch.folder);
    // These compare pointers, not contents: after a missing file, and a folder for the second row,
    // the node must still hold the very same objects.
    EXPECT_EQ (MicResponse::fromVar (node.getProperty (micKey)), mic);
    EXPECT_EQ (VMResponse::fromVar (node.getProperty (deviceKey)), device);

    const auto wav = scratch / "take.wav";
    // The channels differ, so a swap would be noticed, and 44100 is not a rate that an empty
    // buffer could report.
    ASSERT_TRUE (writeBufferAsWav (*makeBuffer ({ { 0.25f, -0.5f, 0.0f }, { 0.1f, 0.2f, 0.3f } }, 44100.0), wav));
    audioRow.loadWav (wav);
    bound.processAll();
    auto buffer = RefCountedAudioBuffer::fromVar (node.getProperty (recordingKey));
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->sampleRate, 44100.0);
    ASSERT_EQ (buffer->buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer->buffer.getNumSamples(), 3);
    EXPECT_EQ (buffer->buffer.getSample (0, 1), -0.5f);
    // The exact comparison needs samples stored as floats; rounding to 16 bits would not give 0.3f
    // back.
    EXPECT_EQ (buffer->buffer.getSample (1, 2), 0.3f);
    EXPECT_EQ (audioRow.getPeakText(), "Peak = -6.0 dB");

    for (const auto& unreadable : { writeText (scratch / "text.wav", "not a wave"), scratch / "missing.wav" })
    {
        // A good buffer goes back in on each pass, so the empty one found afterwards must come
        // from the failed load and not from the pass before.
        node.setProperty (recordingKey, juce::var (buffer.get()));
        audioRow.loadWav (unreadable);
        const auto loaded = RefCountedAudioBuffer::fromVar (node.getProperty (recordingKey));
        ASSERT_NE (loaded, nullptr) << unreadable.getFileName();
        EXPECT_EQ (loaded->buffer.getNumSamples(), 0) << unreadable.getFileName();
        EXPECT_EQ (loaded->sampleRate, 0.0) << unreadable.getFileName();
    }
}

// What stands where a file should be (a FIFO, a device, a folder, a dangling
// link) is never opened: nothing blocks, no load reads without end, the
// responses stay and the audio property gets an empty buffer.
TEST_F (FileRows, LoadingRefusesWhatIsNotARegularFile)
{
    // Whatever the properties hold at the start is the reference; the loads below must leave these
    // same objects in place.
    const auto mic = MicResponse::fromVar (node.getProperty (micKey));
    const auto device = VMResponse::fromVar (node.getProperty (deviceKey));

    for (const auto kind : Zo::Testing::allSpecialFiles)
    {
        SCOPED_TRACE (Zo::Testing::describe (kind));
        // The number of the kind goes into the name, so each special file gets a place of its own
        // in the shared scratch folder.
        const auto place = scratch / juce::String ("place" + juce::String ((int) kind) + ".txt").toRawUTF8();
        Zo::Testing::plantSpecialFile (kind, place, scratch.folder.getChildFile ("behind" + juce::String ((int) kind)));
        micRow.loadCalibration (place);
        deviceRow.loadResponse (place);
        // Without a sample in the property beforehand, a load that did nothing at all would pass
        // as one that stored an empty buffer.
        node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f } }).get()));
        audioRow.loadWav (place);

        EXPECT_EQ (MicResponse::fromVar (node.getProperty (micKey)), mic);
        EXPECT_EQ (VMResponse::fromVar (node.getProperty (deviceKey)), device);
        const auto buffer = RefCountedAudioBuffer::fromVar (node.getProperty (recordingKey));
        ASSERT_NE (buffer, nullptr);
        EXPECT_EQ (buffer->buffer.getNumSamples(), 0);
    }
}

// "SAVE WAV" writes the property's buffer (into a new folder too), and
// nothing for a buffer that cannot be written.
TEST (PropertyEditors, SavingTheBufferAsWav)
{
    const Zo::Testing::ScratchFolder scratch;
    BoundNode bound;
    AudioBufferPropertyEditor audioRow (bound.node, bound.controller, recordingKey);
    const auto file = scratch / "new/folder/saved.wav";

    // No buffer has been stored yet, so the save must report failure and leave no file behind.
    EXPECT_FALSE (audioRow.saveWav (file));
    EXPECT_FALSE (file.exists());

    bound.node.setProperty (recordingKey, juce::var (makeBuffer ({ { 0.5f, 0.25f } }).get()));
    ASSERT_TRUE (audioRow.saveWav (file));
    // Reading the file back checks what was really written, not just the returned value.
    const auto saved = readAudioBufferFromStream (file.createInputStream());
    EXPECT_EQ (saved->buffer.getNumSamples(), 2);
    EXPECT_EQ (saved->buffer.getSample (0, 1), 0.25f);
}

//==============================================================================
// "EXPORT CODE": the source text and one zero byte, pairs up to the shorter
// list, folders created.
TEST (PropertyEditors, ExportWritesTheSourceTextAndAZeroByte)
{
    const Zo::Testing::ScratchFolder scratch;
    BoundNode bound;
    VMResponsePropertyEditor deviceRow (bound.node, bound.controller, deviceKey);
    // The values cover the number format: 20 becomes "20.f" and 2 becomes "2.f" with the point
    // kept, while 1000.5 and -3.25 print their digits and an "f".
    auto* response = new VMResponse (-3.25f, 0.8f, { { 20.0f, -1.5f }, { 1000.5f, 2.0f } });
    // With three frequencies and two levels the export must stop after two pairs, so 12345.678
    // does not appear in the expected text.
    response->frequencies.push_back (12345.678f); // one frequency without its level
    bound.node.setProperty (deviceKey, juce::var (response));

    const auto file = scratch / "new/Device.hpp";
    ASSERT_TRUE (deviceRow.exportCode (file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The order is reference level, width, then the pairs in braces, indented by tabs, with a
    // comma after the last pair too.
    const juce::String expected = "{\n\t-3.25f,\n\t0.8f,\n\t{\n\t\t{ 20.f, -1.5f },\n\t\t{ 1000.5f, 2.f },\n\t}\n};";
    // The extra byte is the closing zero. It is checked on its own, then left out of the text
    // comparison by passing the size minus one.
    ASSERT_EQ (bytes.getSize(), expected.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], '\0');
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1), expected);
    // A count of one means that no temporary file stays beside the finished export.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// The user's existing file survives an export that cannot complete: with no
// response in the property, and when the new text cannot be written in full.
TEST (PropertyEditors, AnExportThatCannotCompleteLeavesTheOlderFile)
{
    const Zo::Testing::ScratchFolder scratch;
    BoundNode bound;
    VMResponsePropertyEditor deviceRow (bound.node, bound.controller, deviceKey);
    const auto file = writeText (scratch / "Device.hpp", "// the user's own file\n");
    const auto before = file.loadFileAsString();

    // With a void value there is nothing to export, and this must be found out before the existing
    // file is touched.
    bound.node.getValueTree().setProperty (deviceKey, juce::var(), nullptr);
    EXPECT_FALSE (deviceRow.exportCode (file));
    EXPECT_EQ (file.loadFileAsString(), before);

    // A line such as "{ 1254.f, -1.234f }," with its two tabs and line end takes about 23 bytes,
    // so 5000 pairs come to well over 100,000 bytes, past the limit of 64 * 1024 = 65,536 set
    // below.
    std::vector<std::pair<float, float>> pairs;
    for (int i = 0; i < 5000; ++i)
        pairs.emplace_back (20.0f + (float) i, -0.001f * (float) i);
    bound.node.setProperty (deviceKey, juce::var (new VMResponse (0.0f, 1.0f, pairs)));
    // Starts as true so that the false expected below can only come from exportCode.
    bool exported = true;
    {
        // The limit is confined to this block so that it is lifted again before the later checks
        // and the second export.
        const Zo::Testing::FileSizeLimit limit (64 * 1024);
        // If the limit were not in force the export would succeed and the test would say nothing
        // about a write that breaks off.
        ASSERT_TRUE (limit.isActive());
        exported = deviceRow.exportCode (file);
    }
    EXPECT_FALSE (exported);
    EXPECT_EQ (file.loadFileAsString(), before);
    // Only the user's file may remain: a partly written one must not be left next to it.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Without the limit the same export goes through.
    EXPECT_TRUE (deviceRow.exportCode (file));
    // This also confirms that the text is larger than the limit, which the failing case above
    // depends on.
    EXPECT_GT (file.getSize(), 64 * 1024);
}

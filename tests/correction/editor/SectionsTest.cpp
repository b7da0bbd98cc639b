// The play, edit and bottom sections of the editor, built from the built
// resource pack's panels and bound to the processor's correction node.

#include "common/gui/binding/MeasurementComboBox.h"
#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/plugin/SyntheticRoom.h"
#include "tests/support/ClickEverything.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/core/Resources.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/layout/DynamicSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Zo::Products::Qel3;
using Correction::AudioProcessorEditor;
using Correction::Components::BottomSection;
using Zo::Pim::LambdaButton;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Initialised at namespace scope, so the GUI environment is in place before a test body creates a
// component. The value itself is not read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// A base class instead of a member, so that the pack is installed before the members of a fixture
// derived from it are built.
struct PackInstalled : Zo::Testing::ResourcePackInstalled
{
    PackInstalled() : ResourcePackInstalled (QEL_TEST_RESOURCE_PACK) {}
};

// Returns null for a missing builder, an unknown id or a widget of another class, so one null
// check in the test covers the three.
template <typename Widget>
Widget* find (Zo::PimLayout::Interface::Builder* builder, const char* id)
{
    return builder != nullptr ? dynamic_cast<Widget*> (builder->getComponent (id)) : nullptr;
}

// Where saveMeasurement() puts a record by default: "Room" becomes Room.qel3a in the results
// folder.
juce::File measurementFile (const juce::String& name)
{
    return Common::getAnalysisResultsFolder().getChildFile (name + ".qel3a");
}

// Writes a complete record with the same synthetic spectrum in both channels. True means that the
// folder exists and that saving returned a file; callers assert it, since the lists under test are
// filled from these files.
bool saveMeasurement (const juce::String& name, const juce::File& folder = Common::getAnalysisResultsFolder())
{
    Common::State::MeasurementRecord record;
    record.name = name;
    record.sampleRate = 48000.0;
    record.micType = "Generic";
    // Takes the default model's id, so the record names a speaker the catalogue knows.
    record.speakerId = Common::State::parseSpeakerId (Common::State::defaultMonitorModelId().toString());
    record.fftLeft = Zo::Testing::syntheticRoomSpectrum (record.sampleRate);
    record.fftRight = record.fftLeft;
    return folder.createDirectory() && record.saveToFolder (folder, {}, nullptr) != juce::File();
}

// Each test starts from an empty results folder and no stored settings,
// before its processor reads them.
struct CleanHome
{
    CleanHome()
    {
        // Both folders are cleared because the measurement list shows the files of both. The
        // search does not descend into subfolders.
        for (const auto& folder : { Common::getAnalysisResultsFolder(), Common::getLegacyAnalysisResultsFolder() })
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.qel3a"))
                file.deleteFile();
        Common::getUserConfigFolder().getChildFile ("Zovia Audio/Qel3 Correction").deleteRecursively();
    }
};

// The order of the bases matters: pack first, then the clean home, and after them the members, so
// the processor starts with the pack installed and no stored settings. A test that needs a
// measurement saves it before open() or refills the list later.
struct Sections : PackInstalled,
                  CleanHome,
                  ::testing::Test
{
    ~Sections() override
    {
        // Menus close while the combo boxes that opened them still exist. The editor then goes
        // before the processor it refers to.
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    Common::State::Node& root() { return processor.getCorrectionNode(); }

    void open()
    {
        // The new editor is built before the assignment destroys an old one. Tests that open more
        // than once therefore reset `editor` first, so that two editors do not share the
        // processor.
        editor = std::make_unique<AudioProcessorEditor> (processor);
        settle();
    }

    // The editor's clock: the queue first; the combos' change messages are
    // asynchronous, so the loop runs between two drains.
    void settle()
    {
        editor->getUpdateQueue().processAll();
        // The condition is never true, so the message loop runs for the full 60 ms. What its
        // messages write to the node is passed on by the second drain.
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 60);
        editor->getUpdateQueue().processAll();
    }

    // A change from outside the widgets, with the editor given time to show it.
    void write (const juce::Identifier& key, const juce::var& value)
    {
        root().setProperty (key, value);
        settle();
    }

    // A click as the user makes it: the button's asynchronous click message.
    void click (juce::Button* button)
    {
        // A fatal assertion leaves just this helper: the test goes on after a missing button,
        // marked as failed.
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        settle();
    }

    // A Ctrl-click through the window system on the middle of a widget. Its
    // section goes into a window of its own meanwhile: the editor's OpenGL
    // context stays off screen.
    void ctrlClick (juce::Component& widget, juce::Component& section)
    {
        // Index, bounds and visibility are noted first, because moving the section to the desktop
        // and back changes them. The tests that follow a click rely on the section being where it
        // was.
        auto* holder = section.getParentComponent();
        const auto index = holder->getIndexOfChildComponent (&section);
        const auto bounds = section.getBounds();
        const auto visible = section.isVisible();
        holder->removeChildComponent (&section);
        {
            // The inner block ends the mouse and the desktop window before the section returns to
            // its parent. The widget is passed along as the one expected to receive the click.
            Zo::Testing::OnDesktop shown (section);
            Zo::Testing::WindowMouse mouse (section);
            mouse.click (widget.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), {}, &widget);
        }
        // The old index restores the stacking order, and a hidden section stays hidden until its
        // visibility is set below.
        holder->addChildComponent (section, index);
        section.setBounds (bounds);
        section.setVisible (visible);
        settle();
    }

    // These three are null when the pack has no panel for the section, which find() accepts.
    Zo::PimLayout::Interface::Builder* play() { return editor->getPlaySection().getBuilder(); }
    Zo::PimLayout::Interface::Builder* edit() { return editor->getEditSection().getBuilder(); }
    Zo::PimLayout::Interface::Builder* bottom() { return editor->getBottomSection().getBuilder(); }

    // Declared before the editor, so it is built first and destroyed last.
    Correction::AudioProcessor processor { juce::PluginHostType::UnknownHost };
    std::unique_ptr<AudioProcessorEditor> editor;
};

// With QEL_SCREENSHOT_DIR set, the section as it paints itself is kept there.
void keepPicture (juce::Component& section, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QEL_SCREENSHOT_DIR", {});
    if (folder.isEmpty())
        return;
    const auto picture = section.createComponentSnapshot (section.getLocalBounds(), true, 1.0f);
    if (auto out = juce::File (folder).getChildFile (name + ".png").createOutputStream())
    {
        // A file stream in JUCE starts at the end of an existing file. Going back to 0 and
        // truncating replaces an older picture instead of appending to it.
        out->setPosition (0);
        out->truncate();
        juce::PNGImageFormat().writeImageToStream (picture, *out);
    }
}

// Texts in list order. Positions here count from 0, while the item ids used with setSelectedId()
// in these tests count from 1.
juce::StringArray itemsOf (const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}

//==============================================================================
TEST_F (Sections, EveryPanelHoldsItsWidgetsWithTheExpectedClasses)
{
    open();
    using Check = std::function<bool (juce::Component*)>;
    // The argument is a null pointer that carries nothing but its type. The returned check casts a
    // component to that type, and a null component fails the cast, so a missing id is reported
    // like a wrong class.
    const auto is = [] (auto* typed) { return Check ([] (juce::Component* c) { return dynamic_cast<decltype (typed)> (c) != nullptr; }); };
    const auto combo = is ((juce::ComboBox*) nullptr), button = is ((LambdaButton*) nullptr),
               drawing = is ((Zo::Pim::LambdaComponent*) nullptr), slider = is ((juce::Slider*) nullptr),
               knob = is ((Zo::Pim::LambdaSlider*) nullptr), meter = is ((Zo::Pim::LambdaMeter*) nullptr),
               label = is ((juce::Label*) nullptr), any = Check ([] (juce::Component*c) { return c != nullptr; });

    struct Case
    {
        // The panel is looked up while the table is built, so the editor must be open by then.
        Zo::PimLayout::Interface::Builder* panel;
        std::vector<const char*> ids;
        Check check;
    };
    const std::vector<Case> cases {
        { play(), { "Virtual Monitoring", "Measurement", "Target" }, combo },
        { play(), { "SVG" }, drawing },
        { play(), { "LBefore", "RBefore", "LAfter", "RAfter" }, button },
        { edit(), { "LowRange", "HighRange" }, slider },
        { edit(), { "CombinedLR", "Save", "Default" }, button },
        { edit(), { "SmoothingType", "TargetComboBox" }, combo },
        { edit(), { "SVG" }, drawing },
        { bottom(), { "CorrectionButton", "MinimumButton", "LinearButton", "PreButton", "LButton", "RButton", "Fakebutton", "Fakebutton2" }, button },
        { bottom(), { "TrimKnob" }, knob },
        { bottom(), { "Peak" }, combo },
        { bottom(), { "MeterL", "MeterR", "MeterTickL", "MeterTickR", "DRMeter" }, meter },
        { bottom(), { "MeterLValLabel", "MeterRValLabel" }, label },
        { bottom(), { "LLabel", "RLabel" }, any },
        { bottom(), { "SpeakerL", "SpeakerR" }, drawing },
    };
    for (const auto& c : cases)
        for (const auto* id : c.ids)
        {
            // Stops the test before a null panel is dereferenced in the next line.
            ASSERT_NE (c.panel, nullptr);
            EXPECT_TRUE (c.check (c.panel->getComponent (id))) << id;
        }

    editor->getEditSection().setVisible (true);
    keepPicture (editor->getPlaySection(), "section-play");
    keepPicture (editor->getEditSection(), "section-edit");
    // Play and edit occupy the same strip below the top 45 px. The bottom section ends at 519 +
    // 181 = 700.
    EXPECT_EQ (editor->getPlaySection().getBounds(), juce::Rectangle<int> (0, 45, 1140, 141));
    EXPECT_EQ (editor->getEditSection().getBounds(), juce::Rectangle<int> (0, 45, 1140, 141));
    EXPECT_EQ (editor->getBottomSection().getBounds(), juce::Rectangle<int> (0, 519, 1140, 181));
    EXPECT_TRUE (bottom()->getNode ("LLabel").hasProperty ("LabelText"));
    EXPECT_TRUE (bottom()->getChildNode ("TrimKnob", "LambdaSliderPainterQel3").getProperty ("TrimQel3"));
    EXPECT_EQ ((int) bottom()->getNode ("TrimKnob").getProperty ("PaintFunction"), 2);

    // The scales' room: 28 px above MeterL and below MeterR, 15 px beside
    // them, where no other widget lies; the two meters equally wide.
    const auto left = bottom()->getComponent ("MeterL")->getBounds(), right = bottom()->getComponent ("MeterR")->getBounds();
    EXPECT_EQ (left.getWidth(), right.getWidth());
    // A strip 28 px high that ends where MeterL begins, widened by 15 px at both ends for the
    // numbers centred on the scale's ends.
    const auto above = left.withY (left.getY() - 28).withHeight (28).expanded (15, 0);
    const auto below = right.withY (right.getBottom()).withHeight (28).expanded (15, 0);
    // The union also takes in the gap between the two meters, so a widget lying between them would
    // fail too.
    const auto beside = left.getUnion (right).expanded (15, 0);
    for (auto* c : bottom()->getAllComponents())
    {
        // Falls back to the component's name, so that a failure still says which widget is in the
        // way.
        const auto id = c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getName();
        // Compared by bounds, not by identity: the meters and whatever is laid exactly over them
        // are exempt.
        if (c->getBounds() == left || c->getBounds() == right)
            continue;
        EXPECT_FALSE (c->getBounds().intersects (above) || c->getBounds().intersects (below) || c->getBounds().intersects (beside))
            << id << " " << c->getBounds().toString();
    }
}

//==============================================================================
TEST_F (Sections, PlayListsDevicesMeasurementsAndTargetsAndBindsTheCurves)
{
    // Saved before the editor opens, so the list is expected to hold it from the start.
    ASSERT_TRUE (saveMeasurement ("Room"));
    open();
    auto* device = find<juce::ComboBox> (play(), "Virtual Monitoring");
    auto* measurement = find<juce::ComboBox> (play(), "Measurement");
    auto* target = find<juce::ComboBox> (play(), "Target");
    ASSERT_TRUE (device != nullptr && measurement != nullptr && target != nullptr);

    EXPECT_EQ (device->getItemText (0), "Off");
    EXPECT_EQ (device->getNumItems(), 15);
    EXPECT_EQ (itemsOf (*target), juce::StringArray ({ "Flat", "Custom 1", "Custom 2", "Custom 3", "Custom 4" }));

    // A measurement saved while the editor is open shows at the next click.
    EXPECT_EQ (itemsOf (*measurement), juce::StringArray ({ "Room" }));
    ASSERT_TRUE (saveMeasurement ("Studio"));
    // The new file alone changes nothing; the list is refilled when the overlay is clicked.
    EXPECT_EQ (measurement->getNumItems(), 1);
    // The overlay has the combo's bounds and must lie in front of the panel's widgets, or the
    // combo would take the click and open with the old list. A higher child index means nearer the
    // front.
    auto& overlay = editor->getPlaySection().getMeasurementOverlay();
    EXPECT_EQ (overlay.getBounds(), measurement->getBounds());
    for (auto* widget : play()->getAllComponents())
        EXPECT_GT (editor->getPlaySection().getIndexOfChildComponent (&overlay), editor->getPlaySection().getIndexOfChildComponent (widget))
            << "above " << widget->getComponentID();
    click (&overlay);
    EXPECT_EQ (itemsOf (*measurement), juce::StringArray ({ "Room", "Studio" }));
    // The click also opens the combo's menu, which is closed so that the choice can be made by id.
    juce::PopupMenu::dismissAllActiveMenus();
    // Id 2 is the second entry, "Studio". The change message is asynchronous, so the key is read
    // after settling.
    measurement->setSelectedId (2);
    settle();
    EXPECT_EQ (root().getProperty (Keys::Measurement).toString(), "Studio");

    // Target: chosen here, or set elsewhere and shown at the next drain.
    target->setSelectedId (3);
    settle();
    EXPECT_EQ (root().getProperty (Keys::Target).toString(), "Custom 2");
    root().setProperty (Keys::Target, "Custom 4");
    // The outside write waits in the update queue, so the combo still shows the old choice until
    // the next drain.
    EXPECT_EQ (target->getText(), "Custom 2");
    settle();
    EXPECT_EQ (target->getText(), "Custom 4");
    EXPECT_EQ (editor->getPlaySection().getTargetOverlay().getBounds(), target->getBounds());

    struct Curve
    {
        const char* id;
        // A reference to one of the shared key constants, which outlive the table.
        const juce::Identifier& key;
    };
    for (const auto& curve : { Curve { "LBefore", Keys::CurveEnabledBeforeL }, Curve { "RBefore", Keys::CurveEnabledBeforeR },
                               Curve { "LAfter", Keys::CurveEnabledAfterL }, Curve { "RAfter", Keys::CurveEnabledAfterR } })
    {
        auto* button = find<LambdaButton> (play(), curve.id);
        // Read first, so that the check holds whichever way the key's default stands.
        const bool before = root().getProperty (curve.key);
        click (button);
        EXPECT_EQ ((bool) root().getProperty (curve.key), ! before) << curve.id;
        EXPECT_EQ (button->getToggleState(), ! before) << curve.id;
        // The other direction: writing the key moves the button, and the old state is back for the
        // next curve.
        write (curve.key, before);
        EXPECT_EQ (button->getToggleState(), before) << curve.id;
    }

    // The drawing over the widgets lets the clicks through.
    bool self = true, children = true;
    // Both flags start true and are overwritten by the call, so a drawing that takes clicks for
    // itself or its children fails.
    find<Zo::Pim::LambdaComponent> (play(), "SVG")->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (Sections, ResizingTheSectionsCreatesAndMovesNothing)
{
    open();
    for (juce::Component* section : std::initializer_list<juce::Component*> { &editor->getPlaySection(), &editor->getEditSection(), &editor->getBottomSection() })
    {
        // Pointers and bounds are kept in child order, so an added, removed, reordered or moved
        // child makes the lists differ.
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> before;
        for (auto* child : section->getChildren())
            before.emplace_back (child, child->getBounds());
        // A size unlike that of the three sections, so that the resize really takes place.
        section->setSize (700, 90);
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> after;
        for (auto* child : section->getChildren())
            after.emplace_back (child, child->getBounds());
        EXPECT_EQ (before, after) << section->getName();
    }
}

//==============================================================================
// The fault: a stored measurement whose file has gone must stay in force,
// both when the editor opens and when a refill drops the shown entry.
TEST_F (Sections, AVanishedMeasurementStaysSelectedAndLoaded)
{
    ASSERT_TRUE (saveMeasurement ("Room"));
    ASSERT_TRUE (saveMeasurement ("Other"));
    root().setProperty (Keys::Measurement, "Room");
    // Setting the name has loaded the spectrum, with no editor open. This value must still be
    // there after the file is gone.
    const auto loaded = root().getProperty (Keys::MeasurementFFT);
    ASSERT_FALSE (loaded.isVoid());

    // The first pass deletes the file before the editor opens, the second while it is open and
    // showing the entry.
    for (const bool beforeOpening : { true, false })
    {
        // The first pass has deleted the file, so the second needs it back before it can open with
        // the entry shown.
        if (! measurementFile ("Room").existsAsFile())
        {
            ASSERT_TRUE (saveMeasurement ("Room"));
        }
        if (beforeOpening)
            measurementFile ("Room").deleteFile();
        open();
        auto* measurement = find<juce::ComboBox> (play(), "Measurement");
        ASSERT_NE (measurement, nullptr);
        if (! beforeOpening)
        {
            EXPECT_EQ (measurement->getText(), "Room");
            measurementFile ("Room").deleteFile();
            // The click refills the list, which drops the selected entry. That must not be written
            // to the node as a new, empty choice.
            click (&editor->getPlaySection().getMeasurementOverlay());
            juce::PopupMenu::dismissAllActiveMenus();
            settle();
        }
        // Id 0 means nothing is selected. The combo is blank while the node keeps both the name
        // and the spectrum.
        EXPECT_EQ (measurement->getSelectedId(), 0) << beforeOpening;
        EXPECT_EQ (itemsOf (*measurement), juce::StringArray ({ "Other" }));
        EXPECT_EQ (root().getProperty (Keys::Measurement).toString(), "Room") << beforeOpening;
        EXPECT_EQ (root().getProperty (Keys::MeasurementFFT), loaded) << beforeOpening;
        // The next pass opens an editor of its own on the same processor.
        editor.reset();
    }
}

TEST_F (Sections, MeasurementListHoldsBothFoldersAndWritesOnlyAChoice)
{
    ASSERT_TRUE (saveMeasurement ("Room"));
    ASSERT_TRUE (saveMeasurement ("Room", Common::getLegacyAnalysisResultsFolder()));
    ASSERT_TRUE (saveMeasurement ("Attic", Common::getLegacyAnalysisResultsFolder()));
    // Any text key serves; this one no engine binding rewrites.
    const juce::Identifier key = Keys::Target;
    // A box outside the editor, bound again for each stored name, so the binding must also cope
    // with a box that is already filled.
    juce::ComboBox box;
    // "Room" occurs twice and selects its first entry. A name that is gone, an empty one, and
    // "attic" in lower case where the list has "Attic" select nothing.
    for (const auto& [stored, selected] : { std::pair { "Room", 1 }, std::pair { "Gone", 0 }, std::pair { "", 0 }, std::pair { "attic", 0 } })
    {
        root().setProperty (key, stored);
        Common::bindMeasurementComboBox (*processor.getCorrectionContext(), box, key);
        EXPECT_EQ (itemsOf (box), juce::StringArray ({ "Room", "Attic", "Room" })) << "the results folder first";
        EXPECT_EQ (box.getSelectedId(), selected) << stored;
        // Gives a late change message 30 ms to arrive; a write caused by the selection itself
        // would show now.
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 30);
        EXPECT_EQ (root().getProperty (key).toString(), stored) << "binding writes nothing";
    }
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (root().getProperty (key).toString(), "Attic");
    // The key stores the name without its folder, so the third entry writes the same text as the
    // first.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (root().getProperty (key).toString(), "Room") << "either \"Room\" selects that name";
}

//==============================================================================
TEST_F (Sections, EditRangesShowHertzAndReturnToTheirEnds)
{
    open();
    auto* low = find<juce::Slider> (edit(), "LowRange");
    auto* high = find<juce::Slider> (edit(), "HighRange");
    ASSERT_TRUE (low != nullptr && high != nullptr);
    // The knobs are not linear: half a turn is 60 Hz on the low range and 2 kHz on the high one,
    // which leaves the lower frequencies more travel.
    EXPECT_NEAR (low->valueToProportionOfLength (60.0), 0.5, 1e-6);
    EXPECT_NEAR (high->valueToProportionOfLength (2000.0), 0.5, 1e-6);
    EXPECT_EQ (low->getTextFromValue (20.0), "20 Hz");
    EXPECT_EQ (high->getTextFromValue (20000.0), "20.0 kHz");
    EXPECT_EQ (itemsOf (*find<juce::ComboBox> (edit(), "SmoothingType")), juce::StringArray ({ "Sharp", "Default", "Broad" }));

    // The values beside the knobs, also when set elsewhere.
    const auto shown = [] (juce::Slider* s) {
        // The cast is to a reference, so a slider of another class throws instead of returning an
        // empty text.
        return dynamic_cast<Zo::Pim::DynamicSliderLabel&> (*s).getLabelHandler().getDynamicLabel().getValueLabel().getText();
    };
    EXPECT_EQ (shown (low), "20 Hz");
    EXPECT_EQ (shown (high), "20.0 kHz");
    write (Keys::LowRange, 150.0);
    EXPECT_EQ (shown (low), "150 Hz");

    // Both ranges are moved off their ends first, or the clicks below would have nothing to undo.
    write (Keys::LowRange, 100.0);
    write (Keys::HighRange, 5000.0);
    ctrlClick (*low, editor->getEditSection());
    ctrlClick (*high, editor->getEditSection());
    // The low knob returns to 20 Hz and the high one to 20 kHz, the outer ends of the range.
    EXPECT_EQ ((double) root().getProperty (Keys::LowRange), 20.0);
    EXPECT_EQ ((double) root().getProperty (Keys::HighRange), 20000.0);
}

TEST_F (Sections, SaveIsEnabledOnlyForACustomTargetAndReplacesItsFile)
{
    open();
    auto* save = find<LambdaButton> (edit(), "Save");
    auto* target = find<juce::ComboBox> (edit(), "TargetComboBox");
    ASSERT_TRUE (save != nullptr && target != nullptr);

    // The four names "Custom 1" to "Custom 4" are the writable targets. The match is exact: a
    // number beyond them or a lower-case letter keeps the button disabled.
    for (const auto& [name, enabled] : { std::pair { "Flat", false }, std::pair { "", false }, std::pair { "Custom 1", true },
                                         std::pair { "Custom 5", false }, std::pair { "custom 2", false }, std::pair { "Custom 4", true } })
    {
        root().setProperty (Keys::Target, name);
        // The enabled state follows from the queue alone, without a run of the message loop.
        editor->getUpdateQueue().processAll();
        EXPECT_EQ (save->isEnabled(), enabled) << name;
    }

    // The file name has no space: the target "Custom 2" is stored in Custom2.qel3t.
    const auto file = Common::getCorrectionPresetsFolder().getChildFile ("Custom2.qel3t");
    // Text that is not XML, so the parse below succeeds only if the old content has been replaced.
    ASSERT_TRUE (file.replaceWithText ("an older curve"));
    write (Keys::Target, "Custom 2");
    EXPECT_EQ (target->getText(), "Custom 2");
    write (Keys::LowRange, 150.0);
    click (save);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The closing quote is left out of the search text, so that 150 and 150.0 both match.
    EXPECT_NE (file.loadFileAsString().indexOf ("LowRange=\"150"), -1) << file.loadFileAsString();
    // CleanHome does not name the presets folder, so the test takes its own file away.
    file.deleteFile();
}

TEST_F (Sections, DefaultResetsThePresetSettingsButNotTheTarget)
{
    open();
    write (Keys::Target, "Custom 3");
    // A handle to the point's node, kept across the reset. The gain must be reset in place: if the
    // children were swapped for new ones, this handle would still read 4 dB.
    auto point = root().getChild (2);
    // Read from the node instead of written out here, so the test follows the default wherever it
    // is defined.
    const auto defaultGain = point.getProperty (Keys::PointGain);
    write (Keys::LowRange, 150.0);
    write (Keys::HighRange, 5000.0);
    write (Keys::CombinedLR, true);
    // The stored words differ from the shown ones: after the reset the key holds "Med" while the
    // combo reads "Default".
    write (Keys::SmoothingType, "Max");
    point.setProperty (Keys::PointGain, 4.0);
    click (find<LambdaButton> (edit(), "Default"));

    EXPECT_EQ ((double) root().getProperty (Keys::LowRange), 20.0);
    EXPECT_EQ ((double) root().getProperty (Keys::HighRange), 20000.0);
    EXPECT_FALSE ((bool) root().getProperty (Keys::CombinedLR));
    EXPECT_EQ (root().getProperty (Keys::SmoothingType).toString(), "Med");
    EXPECT_EQ (point.getProperty (Keys::PointGain), defaultGain);
    // The target says which curve is being edited and is not one of the settings being reset.
    EXPECT_EQ (root().getProperty (Keys::Target).toString(), "Custom 3");
    EXPECT_EQ (find<juce::ComboBox> (edit(), "SmoothingType")->getText(), "Default");
}

//==============================================================================
struct Bottom : Sections
{
    // Opens the editor and prepares the analyser by hand, since no host calls the processor here.
    // play() needs both, and a missing analyser ends the test before its body runs.
    void SetUp() override
    {
        open();
        rta = processor.getRtaEngine();
        ASSERT_NE (rta, nullptr);
        rta->onPrepared();
    }

    // The output the meters tap, as the audio thread hands it over, then
    // the editor's clock.
    void play (float left, float right, int samples = 4800)
    {
        juce::AudioBuffer<float> block (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            // The sign alternates from sample to sample, so the peak and the RMS level both equal
            // the amplitude: 0.5 is -6.02 dB by either measure.
            block.setSample (0, i, left * (i % 2 == 0 ? 1.0f : -1.0f));
            block.setSample (1, i, right * (i % 2 == 0 ? 1.0f : -1.0f));
        }
        // The order follows the signal: the blocks go in, the analyser's timer works through them,
        // and then the editor's clock lets the meters read the result. The numbers are not
        // refreshed here, as they run on a separate timer.
        rta->pushInput (block);
        rta->pushOutput (block);
        rta->onTimer();
        editor->getTimer().timerCallback();
    }

    Zo::Pim::LambdaMeter* meter (const char* id) { return find<Zo::Pim::LambdaMeter> (bottom(), id); }
    LambdaButton* button (const char* id) { return find<LambdaButton> (bottom(), id); }
    // Dereferences the label without a check, so the id must belong to a label of the bottom
    // panel.
    juce::String text (const char* id) { return find<juce::Label> (bottom(), id)->getText(); }

    // A plain pointer to an object the processor hands out; the fixture does not delete it.
    Correction::Engine::RtaEngine* rta = nullptr;
};

TEST_F (Bottom, ButtonsWriteTheirKeys)
{
    auto* tap = button ("PreButton");
    // The button's text names the current tap, not what a click would choose, so it changes along
    // with the key.
    EXPECT_EQ (tap->getButtonText(), "POST");
    click (tap);
    EXPECT_EQ (root().getProperty (Keys::MeterPreOrPost).toString(), "Pre");
    EXPECT_EQ (tap->getButtonText(), "PRE");

    // The two buttons act as a pair on one key: "MinimumButton" stands for "Natural". Both states
    // are checked, since a click on one must also release the other.
    auto *natural = button ("MinimumButton"), *linear = button ("LinearButton");
    EXPECT_TRUE (natural->getToggleState());
    EXPECT_FALSE (linear->getToggleState());
    click (linear);
    EXPECT_EQ (root().getProperty (Keys::PhaseType).toString(), "Linear");
    EXPECT_FALSE (natural->getToggleState());
    EXPECT_TRUE (linear->getToggleState());
    click (natural);
    EXPECT_EQ (root().getProperty (Keys::PhaseType).toString(), "Natural");

    // The key is compared with its value before the click, so the default may be either.
    const bool on = root().getProperty (Keys::CorrectionEnabled);
    click (button ("CorrectionButton"));
    EXPECT_EQ ((bool) root().getProperty (Keys::CorrectionEnabled), ! on);
}

TEST_F (Bottom, TheMeterScaleAndItsNumbers)
{
    const auto scale = BottomSection::makeMeterScale();
    // The meter must use the same mapping as the printed scale, or the bar would end beside its
    // number.
    const auto mapping = meter ("MeterL")->getValueToProportionFunction();
    // The scale is bent: the lowest 5 dB take 0.05 of the length, the 5 dB below zero take 0.15.
    // Values below -50 and above +5 stay at the ends, as -60 and +12 show.
    for (const auto& [db, proportion] : { std::pair { -60.0, 0.0 }, std::pair { -50.0, 0.0 }, std::pair { -45.0, 0.05 }, std::pair { -5.0, 0.7 },
                                          std::pair { 0.0, 0.85 }, std::pair { 5.0, 1.0 }, std::pair { 12.0, 1.0 } })
    {
        EXPECT_NEAR (scale.valueToProportion (db), proportion, 1e-6) << db;
        EXPECT_NEAR (mapping ((float) db), proportion, 1e-6) << db;
    }

    const auto labels = BottomSection::scaleLabels (440.0f, 8.0f);
    juce::StringArray texts;
    for (const auto& label : labels)
        texts.add (label.text);
    EXPECT_EQ (texts, juce::StringArray ({ "-50", "-40", "-30", "-25", "-20", "-15", "-10", "-5", "0", "+5" }));
    EXPECT_FLOAT_EQ (labels.front().area.getCentreX(), 15.0f);
    // Index 8 is "0": 440 x 0.85 + 15 = 389. The 15 px are the margin by which the scale extends
    // beyond the meter on the left.
    EXPECT_FLOAT_EQ (labels[8].area.getCentreX(), 440.0f * 0.85f + 15.0f);
    EXPECT_FLOAT_EQ (labels.back().area.getCentreX(), 455.0f);
    // The label is 50 px wide and centred on 455, so it starts at 430; the height passed in
    // becomes its top edge.
    EXPECT_EQ (labels.back().area, juce::Rectangle<float> (430.0f, 8.0f, 50.0f, 14.0f));

    // The scales lie on the meters' outer edges, 15 px wider each side.
    const auto left = meter ("MeterL")->getBounds(), right = meter ("MeterR")->getBounds();
    auto& section = editor->getBottomSection();
    // The width grows by 30 for the two 15 px margins, so that the first and last numbers have
    // room around the meter's ends.
    EXPECT_EQ (section.getUpperScale().getBounds(), juce::Rectangle<int> (left.getX() - 15, left.getY() - 28, left.getWidth() + 30, 28));
    EXPECT_EQ (section.getLowerScale().getBounds(), juce::Rectangle<int> (right.getX() - 15, right.getBottom(), right.getWidth() + 30, 28));
}

TEST_F (Bottom, PeakModeShowsLevelsHoldsAndClipLights)
{
    play (0.0f, 0.0f);
    // The half-second timer is fired by hand, so the test need not wait for it.
    editor->getBottomSection().getReadoutTimer().timerCallback();
    for (const auto* id : { "MeterL", "MeterR", "MeterTickL", "MeterTickR" })
        EXPECT_EQ (meter (id)->getValue(), -100.0f) << id;
    EXPECT_EQ (text ("MeterLValLabel"), "-Inf");
    EXPECT_EQ (text ("MeterRValLabel"), "-Inf");

    // Meters on every tick of the editor's clock, numbers on their own
    // half-second timer.
    auto& section = editor->getBottomSection();
    // The parent shows which clock drives a timer. The meters hang on the editor's, while the
    // numbers have no parent and keep an interval of their own.
    EXPECT_EQ (section.getMeterTimer().getParent(), &editor->getTimer());
    EXPECT_EQ (section.getReadoutTimer().getParent(), nullptr);
    EXPECT_EQ (section.getReadoutTimer().getInterval(), 500);
    EXPECT_TRUE (section.getReadoutTimer().isRunning());
    play (0.5f, 0.25f);
    // 20 x log10 (0.5) is -6.02 and 20 x log10 (0.25) is -12.04; the labels round these to one
    // decimal.
    EXPECT_NEAR (meter ("MeterL")->getValue(), -6.02f, 0.1f);
    EXPECT_NEAR (meter ("MeterR")->getValue(), -12.04f, 0.1f);
    EXPECT_EQ (text ("MeterLValLabel"), "-Inf") << "not before the readout tick";
    section.getReadoutTimer().timerCallback();
    EXPECT_EQ (text ("MeterLValLabel"), "-6.0");
    EXPECT_EQ (text ("MeterRValLabel"), "-12.0");
    keepPicture (section, "section-bottom");

    EXPECT_FALSE (button ("LButton")->getToggleState());
    // 1.2 is above full scale and lights the left lamp; 0.5 leaves the right one dark.
    play (1.2f, 0.5f);
    EXPECT_TRUE (button ("LButton")->getToggleState());
    EXPECT_FALSE (button ("RButton")->getToggleState());
    for (int i = 0; i < 12; ++i) // two seconds, long enough for the meter to fall
        play (0.1f, 0.1f, 8000);
    EXPECT_LT (meter ("MeterL")->getValue(), 0.0f);
    EXPECT_TRUE (button ("LButton")->getToggleState()) << "lit until clicked";
    // The right channel has not clipped, so its lamp is lit by hand. Otherwise the check that one
    // click clears both would hold for the right lamp without proving anything.
    button ("RButton")->setToggleState (true, juce::dontSendNotification);
    click (button ("Fakebutton"));
    EXPECT_FALSE (button ("LButton")->getToggleState());
    EXPECT_FALSE (button ("RButton")->getToggleState());
}

TEST_F (Bottom, ModesShowTheirMetersAndCaptions)
{
    struct Case
    {
        const char* mode;
        bool left, ticks, lights, dynamicRange;
        const char *leftCaption, *rightCaption;
    };
    // "Peak" comes last: the fixture starts in that mode, so each write in this order is a real
    // change.
    for (const auto& c : { Case { "RMS", true, false, false, false, "L", "R" }, Case { "LUFSAndDR", false, false, false, true, "DR", "LUFS" },
                           Case { "Peak", true, true, true, false, "L", "R" } })
    {
        write (Keys::MeterType, c.mode);
        EXPECT_EQ (meter ("MeterL")->isVisible(), c.left) << c.mode;
        // The right meter is in use in the three modes; in the loudness mode it shows LUFS while
        // the dynamic range meter takes the left one's place.
        EXPECT_TRUE (meter ("MeterR")->isVisible()) << c.mode;
        EXPECT_EQ (meter ("DRMeter")->isVisible(), c.dynamicRange) << c.mode;
        for (const auto* id : { "MeterTickL", "MeterTickR" })
            EXPECT_EQ (meter (id)->isVisible(), c.ticks) << c.mode << id;
        for (const auto* id : { "LButton", "RButton" })
            EXPECT_EQ (button (id)->isVisible(), c.lights) << c.mode << id;
        EXPECT_EQ (bottom()->getNode ("LLabel").getProperty ("LabelText").toString(), c.leftCaption) << c.mode;
        EXPECT_EQ (bottom()->getNode ("RLabel").getProperty ("LabelText").toString(), c.rightCaption) << c.mode;
        // The caption goes to the panel's node first and has to reach the label from there.
        EXPECT_EQ (find<juce::Label> (bottom(), "RLabel")->getText(), c.rightCaption) << c.mode;
    }
    EXPECT_EQ (itemsOf (*find<juce::ComboBox> (bottom(), "Peak")), juce::StringArray ({ "PEAK", "RMS", "LUFS-S & DR" }));

    write (Keys::MeterType, "RMS");
    for (int i = 0; i < 12; ++i) // past the meter's attack
        play (0.5f, 0.5f, 8000);
    editor->getBottomSection().getReadoutTimer().timerCallback();
    // The level approaches -6.02 gradually, which is why the tolerance is wider than in peak mode.
    EXPECT_NEAR (meter ("MeterL")->getValue(), -6.02f, 0.5f);
    // The expected text is formed from the meter's own value, so it holds wherever the level has
    // settled.
    EXPECT_EQ (text ("MeterLValLabel"), juce::String (meter ("MeterL")->getValue(), 1));

    write (Keys::MeterType, "LUFSAndDR");
    play (0.5f, 0.5f);
    editor->getBottomSection().getReadoutTimer().timerCallback();
    // Compared exactly with what the analyser reports, using the same fallback of -144. The left
    // number is the dynamic range, and the peak goes to the dynamic range meter's second value.
    EXPECT_EQ (meter ("MeterR")->getValue(), rta->getLoudnessMeter().getShortTermLoudness (-144.0f));
    EXPECT_EQ (text ("MeterLValLabel"), juce::String (rta->getDynamicRangeMeter().getDynamicRangeDb(), 1));
    EXPECT_EQ (meter ("DRMeter")->getSecondValue(), BottomSection::toDecibels (rta->getDynamicRangeMeter().getPeak()));
}

TEST_F (Bottom, TrimLimitFollowsMaxAllowableTrim)
{
    auto* knob = find<Zo::Pim::LambdaSlider> (bottom(), "TrimKnob");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getTextFromValue (0.0), "0.0 dB");
    write (Keys::Trim, -3.0);
    EXPECT_EQ (dynamic_cast<Zo::Pim::DynamicSliderLabel&> (*knob).getLabelHandler().getDynamicLabel().getValueLabel().getText(), "-3.0 dB");
    write (Keys::MaxAllowableTrim, -7.5);
    const auto painter = bottom()->getChildNode ("TrimKnob", "LambdaSliderPainterQel3");
    // The limit reaches the knob's painter as a range from -7.5 to 0.
    EXPECT_EQ ((double) painter.getProperty ("LimitValue1"), -7.5);
    EXPECT_EQ ((double) painter.getProperty ("LimitValue2"), 0.0);

    // Starts below the limit, so the click has to raise the trim to -7.5; a return to a fixed
    // default would give another value.
    write (Keys::Trim, -20.0);
    ctrlClick (*knob, editor->getBottomSection());
    EXPECT_EQ ((double) root().getProperty (Keys::Trim), -7.5) << "to the limit, not to the key's default";
}

TEST_F (Bottom, SpeakersShowTheModelFacingEachOther)
{
    auto* left = find<Zo::Pim::LambdaComponent> (bottom(), "SpeakerL");
    auto* right = find<Zo::Pim::LambdaComponent> (bottom(), "SpeakerR");
    const auto picture = [] (juce::Component* c) { return c->createComponentSnapshot (c->getLocalBounds(), false); };
    const auto mirrored = [] (const juce::Image& image) {
        juce::Image flipped (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (flipped);
        // Scaling x by -1 moves the picture left of the origin and the shift by its width brings
        // it back, so x ends up at width - x.
        g.drawImageTransformed (image, juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) image.getWidth(), 0.0f));
        return flipped;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (std::abs (a.getPixelAt (x, y).getAlpha() - b.getPixelAt (x, y).getAlpha()) > 8
                    || std::abs (a.getPixelAt (x, y).getRed() - b.getPixelAt (x, y).getRed()) > 8)
                    return false;
        return true;
    };

    const auto& catalogue = Common::State::getMonitorModelCatalogue();
    write (Keys::CorrectionSpeaker, Common::State::formatSpeakerId (catalogue[5].id));
    const auto fifth = picture (right);
    // A newly generated id, which matches no row. It is written while the picture of catalogue[5]
    // is showing, so a section that ignored unknown ids would keep that picture and fail below.
    write (Keys::CorrectionSpeaker, Common::State::formatSpeakerId (juce::Uuid()));
    const auto unknown = picture (right);
    write (Keys::CorrectionSpeaker, Common::State::formatSpeakerId (catalogue[0].id));
    const auto first = picture (right);
    EXPECT_FALSE (same (fifth, first)) << "each model its picture";
    EXPECT_TRUE (same (unknown, first)) << "an unknown id shows the first row";

    // The pictures are not symmetric (light and port at one side): the
    // left one is the right one mirrored.
    ASSERT_EQ (left->getBounds().getWidth(), right->getBounds().getWidth());
    // If the picture were symmetric, the check after this one would pass without any mirroring.
    EXPECT_FALSE (same (first, mirrored (first)));
    EXPECT_TRUE (same (picture (left), mirrored (first)));
}

// A pack whose play panel lacks the drawing (and which has no other panel):
// the sections build what there is and the combos still work. The pack's
// place is read once per process, so this runs in a process of its own (as
// ctest runs every test) or not at all.
TEST (SectionsFromAnotherPack, APlayPanelWithoutItsDrawingWorks)
{
    // The changed pack lives in the test home, so the built one stays as it is.
    const auto pack = Zo::Testing::getTestHome().getChildFile ("PackWithoutDrawing");
    {
        // Reads the panel through the real pack. The block frees the pack and its stream before
        // the new pack is installed.
        Zo::Pim::Resources::Ptr built (new Zo::Pim::Resources());
        built->addLocation (juce::File (QEL_TEST_RESOURCE_PACK));
        auto stream = built->createInputStream ("Panels/PlaySection.xml");
        ASSERT_NE (stream, nullptr);
        auto panel = juce::parseXML (stream->readEntireStreamAsString());
        ASSERT_NE (panel, nullptr);
        auto* drawing = panel->getChildByAttribute ("Id", "SVG");
        ASSERT_NE (drawing, nullptr);
        // The second argument also deletes the element, which the parsed document owned until now.
        panel->removeChildElement (drawing, true);
        ASSERT_TRUE (pack.getChildFile ("Panels").createDirectory());
        ASSERT_TRUE (panel->writeTo (pack.getChildFile ("Panels/PlaySection.xml")));
    }
    Zo::Testing::ResourcePackInstalled installed (pack.getFullPathName().toRawUTF8());
    // If a pack path was read earlier in this process, installing another has no effect. Without
    // the skip the test would then run against a complete pack.
    if (Common::getResourcePackFile() != pack)
        GTEST_SKIP() << "this process read another pack first";

    // Not a fixture test, so the home is cleared here, before the processor reads its settings.
    CleanHome clean;
    ASSERT_TRUE (saveMeasurement ("Room"));
    Correction::AudioProcessor processor (juce::PluginHostType::UnknownHost);
    auto editor = std::make_unique<AudioProcessorEditor> (processor);
    auto* play = editor->getPlaySection().getBuilder();
    ASSERT_NE (play, nullptr);
    EXPECT_EQ (play->getComponent ("SVG"), nullptr);
    // A section without its panel has a null builder, while the editor as a whole still opens.
    EXPECT_EQ (editor->getEditSection().getBuilder(), nullptr);
    EXPECT_EQ (editor->getBottomSection().getBuilder(), nullptr);

    auto* measurement = find<juce::ComboBox> (play, "Measurement");
    ASSERT_NE (measurement, nullptr);
    ASSERT_TRUE (saveMeasurement ("Studio"));
    editor->getPlaySection().getMeasurementOverlay().triggerClick();
    // Waits for the refill instead of a fixed time, and gives up after 2000 ms; the comparison
    // below then reports what the list holds.
    Zo::Testing::pumpMessagesUntil ([&] { return measurement->getNumItems() == 2; }, 2000);
    EXPECT_EQ (itemsOf (*measurement), juce::StringArray ({ "Room", "Studio" }));
    // The menu goes before the editor that owns its combo, and the editor before the processor.
    juce::PopupMenu::dismissAllActiveMenus();
    editor.reset();
}

// A user who clicks every visible, enabled control of the editor once, in
// both views, without a measurement (the alert that says so in front) and
// with one, and everything those clicks open inside the editor (the info
// panel, the settings window, alerts): the editor lives and answers.
TEST_F (Sections, EveryControlOfBothViewsSurvivesAClickWithAndWithoutAMeasurement)
{
    // Without a measurement comes first, because the file saved in the second pass stays until the
    // next test clears the home.
    for (const bool withMeasurement : { false, true })
    {
        if (withMeasurement)
        {
            ASSERT_TRUE (saveMeasurement ("Room"));
        }
        for (const auto* view : { "PanelPlay", "PanelEdit" })
        {
            // The view is stored before opening, so the editor starts in it.
            root().setProperty (Keys::ViewedMainPanelId, juce::String (view));
            open();
            // Takes the panel animation to its end, so that the controls are clicked in their
            // final places.
            editor->getPanelAnimator().advance (1.0);
            juce::DocumentWindow window ("Qel 3", juce::Colours::black, 0, true);
            // The window shows the editor without owning it; `editor` still deletes it.
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            settle();

            auto& holder = editor->getModalHolder();
            const auto alertsAtOpening = holder.getNumModalWindows();
            EXPECT_EQ (alertsAtOpening, withMeasurement ? 0 : 1) << view;
            Zo::Testing::ClickEverything user (window);
            // The alert that no measurement exists is part of the view: it
            // stays; what the clicks open goes again.
            std::vector<juce::Component::SafePointer<juce::Component>> standing;
            for (auto* child : holder.getChildren())
                if (dynamic_cast<Zo::Pim::ModalWindow*> (child) != nullptr)
                    standing.emplace_back (child);
            const auto isStanding = [&standing] (juce::Component* c) {
                return std::any_of (standing.begin(), standing.end(), [c] (const auto& s) { return s.getComponent() == c; });
            };
            // Worked out afresh on each call from the holder's children: modal windows that were
            // not there at opening.
            user.openedWindows = [&] {
                juce::Array<juce::Component*> opened;
                for (auto* child : holder.getChildren())
                    if (dynamic_cast<Zo::Pim::ModalWindow*> (child) != nullptr && ! isStanding (child))
                        opened.add (child);
                return opened;
            };
            // Returns the editor to its starting state after clicks. The view name is copied, the
            // rest is captured by reference, so `user` must not outlive this pass.
            user.restore = [&, view] {
                bool changed = false;
                // openedWindows() returns a list of its own, so removing windows does not disturb
                // the loop.
                for (auto* child : user.openedWindows())
                {
                    holder.removeModalWindow (child);
                    changed = true;
                }
                if (root().getProperty (Keys::ViewedMainPanelId).toString() != view)
                {
                    root().setProperty (Keys::ViewedMainPanelId, juce::String (view));
                    changed = true;
                }
                editor->getUpdateQueue().processAll();
                // The slower wait for messages is spent just when something was closed or
                // switched. The queue is drained on both sides of it, since the messages may cause
                // further updates.
                if (changed)
                    Zo::Testing::ClickEverything::settle();
                editor->getUpdateQueue().processAll();
                editor->getPanelAnimator().advance (1.0);
            };
            // Without a measurement the alert covers the editor and has no
            // button: every control is clicked where it shows, and the alert
            // takes every click.
            user.clickCovered = ! withMeasurement;
            user.run();
            EXPECT_TRUE (user.failures.isEmpty()) << view << ": " << user.failures.joinIntoString ("\n");
            if (withMeasurement)
            {
                // A lower bound on the clicks, so the pass cannot succeed by finding hardly
                // anything to click.
                EXPECT_GT (user.clicked.size(), 10u) << view << " " << user.summary();
            }
            else
            {
                // Controls count as covered here, not clicked. The single alert and the unchanged
                // view confirm that nothing behind it reacted.
                EXPECT_EQ (user.clicked.size(), 0u) << view << ": reached behind the alert: " << user.summary();
                EXPECT_GT (user.covered, 10) << view;
                EXPECT_EQ (holder.getNumModalWindows(), 1) << view << ": the alert stays";
                EXPECT_EQ (root().getProperty (Keys::ViewedMainPanelId).toString(), view);
            }
            std::cout << (withMeasurement ? "with" : "without") << " a measurement, " << view << ": " << user.summary() << ", "
                      << user.covered << " covered controls clicked" << std::endl;

            // The window lets go of the editor before the editor is deleted, and open menus are
            // closed in between while their combos still exist.
            window.clearContentComponent();
            juce::PopupMenu::dismissAllActiveMenus();
            editor.reset();
        }
    }
}
} // namespace

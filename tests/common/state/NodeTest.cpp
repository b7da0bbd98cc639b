/*
 * Exercises Node handles over juce::ValueTree data: creation from registered types, constrained
 * writes, listener calls, child edits, saving and restoring by scope, resets, settings, XML files
 * and damaged input. The node types are registered once before the first test, and the tests build
 * their own nodes from them. Recorder turns listener callbacks into text lines, so whole sequences
 * can be compared in order. The SavedTo attributes given at registration decide what a save,
 * restore or reset touches, so changing one there shifts the expected results in several tests.
 */
#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/VMResponse.h"
#include "toolkit/core/BoundedValueTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
const juce::Identifier rootType ("NodeTestRoot"), childType ("NodeTestChild"), bareType ("NodeTestBare"),
    nestType ("NodeTestNest"), resetType ("NodeTestResettable");
const juce::Identifier count ("Count"), freq ("Freq"), name ("Name"), mode ("Mode"), response ("Response"),
    audio ("Audio"), flag ("Flag"), unsaved ("Unsaved"), odd ("Odd"), gain ("Gain"), hidden ("Hidden"), depth ("Depth");

// Overwritten by rootType's onCreate for every root built, so they must be read right after the
// construction under test. A child count cannot be -1, so that value left in place would show that
// the hook had not run.
int childrenAtCreate = -1;
juce::var countAtCreate;

void registerTypes()
{
    // As the saving tests show, a property goes to session and preset unless switched off, and to
    // settings only when switched on. Gain therefore travels in presets but not in sessions.
    NodeTypeRegistry::registerNodeType (childType, [] (NodeTypeDefinition& d) {
        d.properties[gain] = PropertyDefinition::makeFloat32 (0.0f, -6.0f, 6.0f).withAttribute (Ids::SavedToSession, false);
    });
    // Its one property belongs to neither session nor preset, so a saved session holds this node
    // as a child without properties.
    NodeTypeRegistry::registerNodeType (bareType, [] (NodeTypeDefinition& d) {
        d.properties[hidden] = PropertyDefinition::makeInt32 (0, 0, 9)
                                   .withAttribute (Ids::SavedToSession, false)
                                   .withAttribute (Ids::SavedToPreset, false);
    });
    // Has no onCreate, so children found in such a node after a restore came from the restored
    // tree. The depth test relies on that when it counts levels.
    NodeTypeRegistry::registerNodeType (nestType, [] (NodeTypeDefinition& d) {
        d.properties[depth] = PropertyDefinition::makeInt32 (0, 0, 1000);
    });
    NodeTypeRegistry::registerNodeType (rootType, [] (NodeTypeDefinition& d) {
        // Writes are clamped to this range: 9 and "123" both end up as 5.
        d.properties[count] = PropertyDefinition::makeInt32 (0, -1, 5);
        d.properties[freq] = PropertyDefinition::makeFloat32 (1000.0f, 20.0f, 20000.0f)
                                 .withAttribute (Ids::SavedToPreset, false)
                                 .withAttribute (Ids::SavedToSettings, true);
        // Characters outside the given set are dropped and at most 8 are kept. "Hello, World"
        // loses H, the comma, the blank and W, leaving "elloorld", which is exactly 8 long.
        d.properties[name] = PropertyDefinition::makeText ("", "abcdefghijklmnopqrstuvwxyz", 8)
                                 .withAttribute (Ids::SavedToSettings, true);
        // Nodes hold the first list's values (A, B, C), while saved trees and settings hold the
        // names at the same position, so C is written as "Gamma".
        d.properties[mode] = PropertyDefinition::makeEnum ("A", { "A", "B", "C" }, { "Alpha", "Beta", "Gamma" })
                                 .withAttribute (Ids::SavedToSettings, true);
        d.properties[response] = PropertyDefinition::makeVMResponse().withAttribute (Ids::SavedToPreset, false);
        d.properties[audio] = PropertyDefinition::makeAudioBuffer().withAttribute (Ids::SavedToPreset, false);
        d.properties[flag] = PropertyDefinition::makeBool (false)
                                 .withAttribute (Ids::SavedToSettings, true)
                                 .withAttribute (Ids::SavedToPreset, false);
        d.properties[unsaved] = PropertyDefinition::makeInt32 (3, 0, 9)
                                    .withAttribute (Ids::SavedToSession, false)
                                    .withAttribute (Ids::SavedToPreset, false);
        // The default 9 lies outside 0 to 5 deliberately. It tells the two ways of applying
        // defaults apart: creation stores 9 as it is, while a write through setProperty clamps it
        // to 5.
        d.properties[odd] = PropertyDefinition::makeInt32 (9, 0, 5).withAttribute (Ids::SavedToSession, false);

        // Records the state before adding anything, so the test can see that properties already
        // had their defaults and that no children existed when the hook ran.
        d.onCreate = [] (Node& node) {
            childrenAtCreate = node.getNumChildren();
            countAtCreate = node.getProperty (count);
            node.addChild (Node (childType));
            node.addChild (Node (childType));
        };
    });
    NodeTypeRegistry::registerNodeType (resetType, [] (NodeTypeDefinition& d) {
        d.properties[count] = PropertyDefinition::makeInt32 (1, 0, 9);
        d.onCreate = [] (Node& node) { node.addChild (Node (childType)); };
        // Relies on the child that onCreate added. The value 5 differs from gain's default of 0,
        // which shows whether the hook or a plain recursive reset was at work.
        d.onReset = [] (Node& node) { node.getChild (0).setProperty (gain, 5.0f); };
    });
}

// Writes to its own log unless given a shared one; several recorders on one shared log show the
// order of calls between them. The log pointer may aim at the object's own member, so a copied
// Recorder would still write to the log of the one it was copied from.
struct Recorder : Node::Listener
{
    explicit Recorder (std::string tagToUse = {}, std::vector<std::string>* sharedLog = nullptr)
        : tag (std::move (tagToUse)), log (sharedLog != nullptr ? sharedLog : &ownLog) {}

    void nodePropertyChanged (Node& node, const juce::Identifier& property) override
    {
        const auto value = node.getProperty (property);
        // Object values are logged as the plain word "object", so expected lists need not spell
        // out their contents.
        log->push_back (tag + "property " + property.toString().toStdString() + "="
                        + (value.isObject() ? std::string ("object") : value.toString().toStdString()));
        // Runs after the line is logged, so a hook that removes this listener does not lose the
        // call that triggered it.
        if (onProperty)
            onProperty();
    }
    void nodeChildAdded (Node& parent, int index) override
    {
        // The parent's count is read during the callback and already includes the new child:
        // inserting into two children logs "of 3".
        log->push_back (tag + "added " + std::to_string (index) + " of " + std::to_string (parent.getNumChildren()));
    }
    void nodeChildRemoved (Node& parent, Node& child, int index) override
    {
        // The child has already left the parent here, so the count is the number that remain. The
        // child's type is still readable through the handle passed in.
        log->push_back (tag + "removed " + std::to_string (index) + " " + child.getType().toString().toStdString()
                        + " of " + std::to_string (parent.getNumChildren()));
    }

    std::string tag;
    std::vector<std::string> ownLog;
    std::vector<std::string>* log;
    std::function<void()> onProperty;
};

class NodeTest : public ::testing::Test
{
protected:
    // Registration has to come before any node is built, since a type not yet registered gives an
    // untyped node with no properties or children.
    static void SetUpTestSuite() { registerTypes(); }

    juce::File temporaryFolder()
    {
        // The random suffix keeps test runs that overlap on one machine out of each other's
        // folders.
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("qel_state_tests_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        folders.push_back (folder);
        return folder;
    }

    // GoogleTest calls this even after a fatal assertion ends a test early, so the temporary
    // folders are removed then too.
    void TearDown() override
    {
        for (auto& f : folders)
            f.deleteRecursively();
    }

    std::vector<juce::File> folders;
};
} // namespace

TEST_F (NodeTest, CreationSetsDefaultsBeforeOnCreate)
{
    Node root (rootType);
    EXPECT_EQ (childrenAtCreate, 0);
    // Compares the type as well as the value, so a text "0" or a void value would not pass as the
    // default.
    EXPECT_TRUE (countAtCreate.equalsWithSameType (0));
    EXPECT_EQ (root.getNumChildren(), 2);
    EXPECT_EQ (root.getChild (0).getType(), childType);
    EXPECT_EQ (static_cast<double> (root.getProperty (freq)), 1000.0);
    EXPECT_EQ (root.getProperty (mode).toString(), "A");
    EXPECT_EQ (static_cast<int> (root.getProperty (odd)), 9); // defaults are stored unconstrained
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE (VMResponse::fromVar (root.getProperty (response)), nullptr);
    EXPECT_EQ (VMResponse::fromVar (root.getProperty (response))->width, 1.0f);
    EXPECT_TRUE (root.getProperty (juce::Identifier ("Undeclared")).isVoid());

    EXPECT_TRUE (root.hasDefinition (count));
    EXPECT_FALSE (root.hasDefinition (juce::Identifier ("Undeclared")));
    EXPECT_EQ (root.getTypeDefinition(), NodeTypeRegistry::findNodeType (rootType));
    // An index past the end gives an invalid node instead of an error.
    EXPECT_EQ (root.getChild (5).isValid(), false);
    EXPECT_EQ (root.getIndexInParent(), -1);
    EXPECT_EQ (root.getChild (1).getIndexInParent(), 1);
    EXPECT_EQ (root.getChild (1).getParent(), root);

    // An unregistered type makes an untyped node that declares nothing.
    Node stranger (juce::Identifier ("NodeTestNeverRegistered"));
    EXPECT_EQ (stranger.getNumChildren(), 0);
    EXPECT_THROW (stranger.setProperty (count, 1), std::out_of_range);
    EXPECT_FALSE (Node().isValid());
}

TEST_F (NodeTest, WritesAreConstrainedAndNotifiedOncePerChange)
{
    Node root (rootType);
    Recorder recorder;
    root.addListener (&recorder);

    root.setProperty (freq, 5);
    EXPECT_EQ (static_cast<double> (root.getProperty (freq)), 20.0);
    root.setProperty (freq, 20.0); // equal value: no notification
    root.setProperty (freq, 2);    // constrains to the value already held
    root.setProperty (count, 9);
    root.setProperty (count, 5);

    // Five writes give two lines. Freq 5 is raised to 20 and Count 9 is lowered to 5; the other
    // three come out equal to the value already held.
    EXPECT_EQ (recorder.ownLog, (std::vector<std::string> { "property Freq=20.0", "property Count=5" }));

    // Caught by hand rather than with EXPECT_THROW because the message text is compared too.
    try
    {
        root.setProperty (juce::Identifier ("Undeclared"), 1);
        FAIL() << "no error raised";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid unordered_map<K, T> key");
    }
    // Looks at the underlying tree directly, to show that the throw came before anything was
    // stored.
    EXPECT_FALSE (root.getValueTree().hasProperty ("Undeclared"));
    EXPECT_THROW (root.getPropertyDefinition (juce::Identifier ("Undeclared")), std::out_of_range);

    // An object-typed property changes only when a different object is stored.
    const auto current = root.getProperty (response);
    // Edits the held object in place, which listeners are not told about. Storing the same object
    // again then counts as no change, so the log stays at two lines.
    VMResponse::fromVar (current)->width = 0.5f;
    root.setProperty (response, current);
    EXPECT_EQ (recorder.ownLog.size(), 2u);
    root.setProperty (response, juce::var (new VMResponse()));
    EXPECT_EQ (recorder.ownLog.size(), 3u);

    // Changes of a child are reported by the child's handles, not the parent's.
    root.getChild (0).setProperty (gain, 3.0f);
    EXPECT_EQ (recorder.ownLog.size(), 3u);
}

TEST_F (NodeTest, ListenersOrderCopiesAndRemovalDuringCalls)
{
    Node root (rootType);
    std::vector<std::string> log;
    Recorder first ("first ", &log), second ("second ", &log), third ("third ", &log);

    root.addListener (&first);
    root.addListener (&second);
    root.addListener (&third);
    // Adding second again neither doubles its calls nor moves it to the front, as the order third,
    // second, first below shows. The null listener is ignored.
    root.addListener (&second); // already there
    root.addListener (nullptr);

    // The copy shares root's tree but starts without its listeners: a change to root reaches the
    // copy's recorder once, and root's three are not called a second time.
    Node copy (root);
    Recorder copied ("copy ", &log);
    copy.addListener (&copied);

    // Each handle calls its own listeners, last added first; which of two
    // handles on one tree is called first is JUCE's choice (it orders them
    // by address), so the copy's call is checked apart from the order.
    const auto calls = [&log] {
        // Splits the lines by tag and empties the log, so every use sees just the calls made since
        // the previous one.
        std::vector<std::string> own, ofCopy;
        for (const auto& line : log)
            (line.rfind ("copy ", 0) == 0 ? ofCopy : own).push_back (line);
        log.clear();
        return std::make_pair (own, ofCopy);
    };
    using Lines = std::vector<std::string>;

    root.setProperty (count, 1);
    EXPECT_EQ (calls(), std::make_pair (Lines { "third property Count=1", "second property Count=1", "first property Count=1" },
                                        Lines { "copy property Count=1" }));

    // A listener removing itself (and one not yet called) mid-call.
    second.onProperty = [&] { root.removeListener (&second); root.removeListener (&first); };
    // Third is called first and stays. Second logs its line and then removes itself and first,
    // which was next in turn and must now be skipped.
    root.setProperty (count, 2);
    EXPECT_EQ (calls(), std::make_pair (Lines { "third property Count=2", "second property Count=2" },
                                        Lines { "copy property Count=2" }));

    root.setProperty (count, 3);
    EXPECT_EQ (calls(), std::make_pair (Lines { "third property Count=3" }, Lines { "copy property Count=3" }));

    // Assignment moves a handle to another tree and keeps its listeners.
    Node other (rootType);
    copy = other;
    root.setProperty (count, 4);
    EXPECT_EQ (calls(), std::make_pair (Lines { "third property Count=4" }, Lines {}));
    // The copy now follows other's tree, so its recorder hears this change while root's remaining
    // listener, third, does not.
    other.setProperty (count, 4);
    EXPECT_EQ (calls(), std::make_pair (Lines {}, Lines { "copy property Count=4" }));
}

TEST_F (NodeTest, ChildNotifications)
{
    Node root (rootType);
    Recorder recorder;
    root.addListener (&recorder);

    // Root starts with two children. Inserting extra at 1 gives three, and the appended node lands
    // at index 3 of four. Removing extra, then index 0, then the bare node now at index 1 leaves a
    // single childType node.
    Node extra (bareType);
    root.insertChild (extra, 1);
    root.addChild (Node (bareType));
    EXPECT_EQ (root.getNumChildren(), 4);
    root.removeChild (extra);
    root.removeChild (0);
    extra.removeFromParent(); // no parent any more: nothing
    root.getChild (1).removeFromParent();

    EXPECT_EQ (recorder.ownLog, (std::vector<std::string> { "added 1 of 3", "added 3 of 4", "removed 1 NodeTestBare of 3",
                                                            "removed 0 NodeTestChild of 2", "removed 1 NodeTestBare of 1" }));

    const auto children = root.getChildren();
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0].getType(), childType);

    recorder.ownLog.clear();
    // The remaining child goes before the new ones arrive, and the node ends with the same pair a
    // newly created root has.
    root.resetChildren();
    EXPECT_EQ (recorder.ownLog, (std::vector<std::string> { "removed 0 NodeTestChild of 0", "added 0 of 1", "added 1 of 2" }));
    root.removeAllChildren();
    EXPECT_EQ (root.getNumChildren(), 0);
}

TEST_F (NodeTest, SavedTreesPerScope)
{
    Node root (rootType);
    root.setProperty (count, 4);
    root.setProperty (freq, 440.0);
    root.setProperty (mode, "C");
    root.setProperty (name, "abc");
    root.setProperty (response, juce::var (new VMResponse (-3.0f, 1.0f, { { 20.0f, -3.0f }, { 20000.0f, 1.5f } })));
    root.getChild (1).setProperty (gain, -2.5f);
    root.addChild (Node (bareType));

    const auto session = root.createSavedTree (Ids::SavedToSession);
    EXPECT_EQ (session.getType(), rootType);
    EXPECT_EQ (session["Count"].toString(), "4");
    EXPECT_EQ (session["Mode"].toString(), "Gamma"); // named enums are stored under their names
    // The full text is pinned, so a change in how a VMResponse is written to saved sessions shows
    // up here.
    EXPECT_EQ (session["Response"].toString(), "-3,2,AACgQQBAnEY=,2,AABAwAAAwD8=,1,");
    EXPECT_EQ (session["Audio"].toString(), "AudioBuffer with SR=0, Size=0, NumCh=0");
    EXPECT_FALSE (session.hasProperty (unsaved));
    EXPECT_FALSE (session.hasProperty (odd));
    ASSERT_EQ (session.getNumChildren(), 3);
    // Children are saved even when the scope selects none of their properties, so that their
    // number, order and types survive.
    EXPECT_EQ (session.getChild (1).getNumProperties(), 0); // children hold nothing session-scoped
    EXPECT_EQ (session.getChild (2).getType(), bareType);
    EXPECT_EQ (session.getChild (2).getNumProperties(), 0);

    const auto preset = root.createSavedTree (Ids::SavedToPreset);
    EXPECT_TRUE (preset.hasProperty (count));
    EXPECT_FALSE (preset.hasProperty (freq));
    EXPECT_FALSE (preset.hasProperty (response));
    EXPECT_EQ (static_cast<double> (preset.getChild (1)["Gain"]), -2.5);

    const auto settings = root.createSavedTree (Ids::SavedToSettings);
    juce::StringArray keys;
    for (int i = 0; i < settings.getNumProperties(); ++i)
        keys.add (settings.getPropertyName (i).toString());
    // Sorted so that the result does not depend on the order in which the properties were written.
    keys.sort (false);
    EXPECT_EQ (keys.joinIntoString (","), "Flag,Freq,Mode,Name");
}

TEST_F (NodeTest, RestoreFromTree)
{
    Node source (rootType);
    source.setProperty (count, 2);
    source.setProperty (freq, 880.0);
    source.setProperty (mode, "B");
    source.getChild (0).setProperty (gain, 4.0f);
    source.removeChild (1);
    auto saved = source.createSavedTree (Ids::SavedToSession);
    // Count is 2 in the source and 5 in the target, so the 0 expected below can only come from the
    // default.
    saved.removeProperty (count, nullptr); // missing: takes its default
    saved.setProperty ("Stranger", 5, nullptr);

    Node target (rootType);
    target.setProperty (count, 5);
    // Unsaved is outside the session scope, so the restore must neither load it nor reset it.
    target.setProperty (unsaved, 7);
    target.addChild (Node (bareType));
    Recorder recorder;
    target.addListener (&recorder);

    ASSERT_TRUE (target.restoreFromTree (saved, Ids::SavedToSession));
    EXPECT_EQ (static_cast<int> (target.getProperty (count)), 0);
    EXPECT_EQ (static_cast<double> (target.getProperty (freq)), 880.0);
    EXPECT_TRUE (target.getProperty (mode).equalsWithSameType ("B"));
    EXPECT_EQ (static_cast<int> (target.getProperty (unsaved)), 7); // not selected: kept
    EXPECT_FALSE (target.getValueTree().hasProperty ("Stranger"));
    // The target had three children and the saved tree has one: the old children are replaced, not
    // merged.
    ASSERT_EQ (target.getNumChildren(), 1);
    EXPECT_EQ (static_cast<double> (target.getChild (0).getProperty (gain)), 0.0); // gain is not session-scoped

    // Changed values, then the old children's removals, then the new child.
    std::vector<std::string> expected { "removed 2 NodeTestBare of 2", "removed 1 NodeTestChild of 1",
                                        "removed 0 NodeTestChild of 0", "added 0 of 1" };
    // The last four lines are child events and keep their order. The property lines before them
    // are sorted, because their order is not part of the contract.
    std::vector<std::string> properties (recorder.ownLog.begin(), recorder.ownLog.end() - 4);
    std::sort (properties.begin(), properties.end());
    // Audio and Response are listed although nothing was done to their contents: the restore
    // stores new objects, and a different object counts as a change. Name and Flag matched what
    // was held, so they are absent.
    EXPECT_EQ (properties, (std::vector<std::string> { "property Audio=object", "property Count=0", "property Freq=880.0",
                                                       "property Mode=B", "property Response=object" }));
    EXPECT_EQ (std::vector<std::string> (recorder.ownLog.end() - 4, recorder.ownLog.end()), expected);

    // Preset scope restores into the children too.
    ASSERT_TRUE (target.restoreFromTree (source.createSavedTree (Ids::SavedToPreset), Ids::SavedToPreset));
    EXPECT_EQ (static_cast<double> (target.getChild (0).getProperty (gain)), 4.0);

    // Another type changes nothing.
    recorder.ownLog.clear();
    // Three refusals: a tree of another type, an invalid tree, and a restore called on an invalid
    // node.
    EXPECT_FALSE (target.restoreFromTree (juce::ValueTree (childType), Ids::SavedToSession));
    EXPECT_FALSE (target.restoreFromTree (juce::ValueTree(), Ids::SavedToSession));
    EXPECT_FALSE (Node().restoreFromTree (juce::ValueTree(), Ids::SavedToSession));
    EXPECT_TRUE (recorder.ownLog.empty());
    EXPECT_EQ (target.getNumChildren(), 1);
}

TEST_F (NodeTest, RestoreFromUntrustedTrees)
{
    // Values arrive as text and are constrained; unknown child types are
    // skipped rather than built untyped.
    juce::ValueTree crafted (rootType);
    crafted.setProperty (count, "123", nullptr);
    crafted.setProperty (freq, "nan", nullptr);
    crafted.setProperty (name, "Hello, World", nullptr);
    crafted.setProperty (mode, "Delta", nullptr);
    // The first field is the reference level, so 1e3 gives 1000. Next comes a frequency count far
    // beyond the data that follows, then a negative level count and an empty width. The checks
    // expect a bounded list, no levels, and the default width of 1.
    crafted.setProperty (response, "1e3,99999999999,AAAA,-4,,", nullptr);
    crafted.appendChild (juce::ValueTree ("NodeTestNeverRegistered"), nullptr);
    crafted.appendChild (juce::ValueTree (childType), nullptr);

    Node target (rootType);
    ASSERT_TRUE (target.restoreFromTree (crafted, Ids::SavedToSession));
    // The text "123" must come back as an integer var and clamped to 5, not as text.
    EXPECT_TRUE (target.getProperty (count).equalsWithSameType (5));
    EXPECT_EQ (target.getProperty (name).toString(), "elloorld");
    // "Delta" is none of the three names, so the mode is A, its default.
    EXPECT_TRUE (target.getProperty (mode).equalsWithSameType ("A"));
    const auto vm = VMResponse::fromVar (target.getProperty (response));
    ASSERT_NE (vm, nullptr);
    EXPECT_EQ (vm->referenceLevel, 1000.0f);
    EXPECT_LE (vm->frequencies.size(), 1u << 20);
    EXPECT_TRUE (vm->levels.empty());
    EXPECT_EQ (vm->width, 1.0f);
    ASSERT_EQ (target.getNumChildren(), 1);
    EXPECT_EQ (target.getChild (0).getType(), childType);

    // Nesting is followed only to a bounded depth.
    juce::ValueTree deep (nestType), cursor = deep;
    // Builds 499 levels below the top node, so the bound is reached only if maxRestoreDepth is
    // smaller than that.
    for (int level = 1; level < 500; ++level)
    {
        juce::ValueTree next (nestType);
        next.setProperty (depth, level, nullptr);
        cursor.appendChild (next, nullptr);
        // ValueTree is a handle to shared data, so moving the cursor leaves the chain hanging from
        // deep intact.
        cursor = next;
    }

    Node nest (nestType);
    ASSERT_TRUE (nest.restoreFromTree (deep, Ids::SavedToSession));
    int levels = 0;
    // Counts the steps down from the top node, which is itself not included.
    for (auto n = nest; n.getNumChildren() > 0; n = n.getChild (0))
        ++levels;
    EXPECT_EQ (levels, Node::maxRestoreDepth);
}

TEST_F (NodeTest, ResetToDefaults)
{
    Node root (rootType);
    root.setProperty (count, 4);
    root.setProperty (freq, 440.0);
    root.setProperty (odd, 1);
    root.getChild (0).setProperty (gain, 2.0f);

    // False keeps the reset out of the children, so Gain stays at 2. Freq is not in the preset
    // scope and keeps 440.
    root.resetToDefaults (false, Ids::SavedToPreset);
    EXPECT_EQ (static_cast<int> (root.getProperty (count)), 0);
    EXPECT_EQ (static_cast<double> (root.getProperty (freq)), 440.0);
    EXPECT_EQ (static_cast<int> (root.getProperty (odd)), 5); // written through setProperty: constrained
    EXPECT_EQ (static_cast<double> (root.getChild (0).getProperty (gain)), 2.0);

    root.resetToDefaults (true, Ids::SavedToPreset);
    EXPECT_EQ (static_cast<double> (root.getChild (0).getProperty (gain)), 0.0);

    root.resetToDefaults (true); // every property
    EXPECT_EQ (static_cast<double> (root.getProperty (freq)), 1000.0);

    Node resettable (resetType);
    resettable.setProperty (count, 7);
    resettable.resetToDefaults (true);
    EXPECT_EQ (static_cast<int> (resettable.getProperty (count)), 1);
    // Recursing into the child would have left Gain at its default of 0; the hook's 5 shows that
    // onReset took its place.
    EXPECT_EQ (static_cast<double> (resettable.getChild (0).getProperty (gain)), 5.0); // onReset instead of recursion

    root.getValueTree().setProperty ("Stranger", 1, nullptr);
    // Unlike resetToDefaults, this returns the node to its state at creation: the foreign property
    // is gone, Odd is back at its raw 9 instead of the clamped 5, and the two initial children are
    // present.
    root.resetAllToDefaults();
    EXPECT_FALSE (root.getValueTree().hasProperty ("Stranger"));
    EXPECT_EQ (static_cast<int> (root.getProperty (odd)), 9);
    EXPECT_EQ (root.getNumChildren(), 2);
}

TEST_F (NodeTest, SettingsSaveAndLoad)
{
    Node root (rootType);
    root.setProperty (freq, 440.0);
    root.setProperty (mode, "B");
    root.setProperty (name, "studio");
    root.setProperty (flag, true);

    juce::PropertySet settings;
    root.saveSettings (settings);
    const auto& all = settings.getAllProperties();
    // Exactly the four properties marked SavedToSettings: Flag, Freq, Mode and Name.
    EXPECT_EQ (all.size(), 4);
    EXPECT_EQ (settings.getValue ("Mode"), "Beta");
    EXPECT_EQ (settings.getValue ("Freq"), "440.0");
    EXPECT_EQ (settings.getValue ("Flag"), "1");
    EXPECT_FALSE (settings.containsKey ("Count"));

    Node fresh (rootType);
    juce::PropertySet edited;
    edited.setValue ("Mode", "Gamma");
    edited.setValue ("Freq", "99999");
    edited.setValue ("Name", "UPPERlower");
    edited.setValue ("Count", "4"); // not a settings key
    // Values from settings pass through the same limits as other writes: 99999 becomes 20000, and
    // "UPPERlower" keeps its five lower-case letters.
    fresh.loadSettings (edited);
    EXPECT_TRUE (fresh.getProperty (mode).equalsWithSameType ("C"));
    EXPECT_EQ (static_cast<double> (fresh.getProperty (freq)), 20000.0);
    EXPECT_EQ (fresh.getProperty (name).toString(), "lower");
    EXPECT_EQ (static_cast<int> (fresh.getProperty (count)), 0);
    EXPECT_FALSE (static_cast<bool> (fresh.getProperty (flag))); // absent: unchanged

    // Loading what root saved must bring back root's values, including Mode from its name "Beta"
    // to B.
    fresh.loadSettings (settings);
    EXPECT_TRUE (fresh.getProperty (mode).equalsWithSameType ("B"));
    EXPECT_EQ (static_cast<double> (fresh.getProperty (freq)), 440.0);
    EXPECT_EQ (fresh.getProperty (name).toString(), "studio");
    EXPECT_TRUE (static_cast<bool> (fresh.getProperty (flag)));
}

TEST_F (NodeTest, XmlFiles)
{
    const auto folder = temporaryFolder();
    const auto file = folder.getChildFile ("Custom1.qel3t");

    Node root (rootType);
    root.setProperty (count, 3);
    root.setProperty (mode, "C");
    root.getChild (1).setProperty (gain, -4.5f);
    ASSERT_TRUE (root.saveToFile (file, Ids::SavedToPreset, true));

    // Parsed with JUCE directly rather than through Node, so the file's format is checked apart
    // from the loader.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("NodeTestRoot"));
    EXPECT_EQ (xml->getStringAttribute ("Mode"), "Gamma");
    EXPECT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    // Overwrite refused: the file stays as it was.
    const auto before = file.loadFileAsString();
    root.setProperty (count, 1);
    EXPECT_FALSE (root.saveToFile (file, Ids::SavedToPreset, false));
    EXPECT_EQ (file.loadFileAsString(), before);

    Node loaded (rootType);
    ASSERT_TRUE (loaded.loadFromFile (file, Ids::SavedToPreset));
    EXPECT_EQ (static_cast<int> (loaded.getProperty (count)), 3);
    // XML attributes are text, so loading has to turn "3" back into an integer.
    EXPECT_TRUE (loaded.getProperty (count).isInt());
    EXPECT_TRUE (loaded.getProperty (mode).equalsWithSameType ("C"));
    EXPECT_EQ (static_cast<double> (loaded.getChild (1).getProperty (gain)), -4.5);

    // Older files with extra attributes load; broken or foreign ones do not.
    const auto older = folder.getChildFile ("older.xml");
    older.replaceWithText (R"(<?xml version="1.0"?><NodeTestRoot Count="2" Retired="x"/>)");
    ASSERT_TRUE (loaded.loadFromFile (older, Ids::SavedToPreset));
    EXPECT_EQ (static_cast<int> (loaded.getProperty (count)), 2);
    // The older file has no child elements, so the two children loaded before are removed.
    EXPECT_EQ (loaded.getNumChildren(), 0);
    EXPECT_FALSE (loaded.getValueTree().hasProperty ("Retired"));

    const auto broken = folder.getChildFile ("broken.xml");
    broken.replaceWithText ("Count=2, not XML at all");
    const auto foreign = folder.getChildFile ("foreign.xml");
    foreign.replaceWithText ("<NodeTestChild Gain=\"1\"/>");
    // Sets a value that none of the files hold. If one of the four refused loads below changed the
    // node, Count would no longer be 4.
    loaded.setProperty (count, 4);
    EXPECT_FALSE (loaded.loadFromFile (broken, Ids::SavedToPreset));
    EXPECT_FALSE (loaded.loadFromFile (foreign, Ids::SavedToPreset));
    EXPECT_FALSE (loaded.loadFromFile (folder.getChildFile ("missing.xml"), Ids::SavedToPreset));
    EXPECT_FALSE (loaded.loadFromFile (folder, Ids::SavedToPreset));
    EXPECT_EQ (static_cast<int> (loaded.getProperty (count)), 4);
}

TEST_F (NodeTest, FailedSavesReportFailureAndKeepTheOldFile)
{
    const auto folder = temporaryFolder();
    Node root (rootType);

    // Cannot be written: the target is a folder, or its folder is missing.
    const auto aFolder = folder.getChildFile ("taken");
    ASSERT_TRUE (aFolder.createDirectory());
    EXPECT_FALSE (root.saveToFile (aFolder, Ids::SavedToPreset, true));
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_FALSE (root.saveToFile (folder.getChildFile ("nowhere").getChildFile ("file.xml"), Ids::SavedToPreset, true));

    // The new text cannot be written beside the target (the temporary file's
    // longer name exceeds the file system's limit): the old file survives.
    const auto longName = folder.getChildFile (juce::String::repeatedString ("a", 245) + ".qel3t");
    {
        // The name is 245 letters plus ".qel3t", 251 characters, which fits the usual limit of
        // 255, so the old file itself can be created. The inner block closes the stream, putting
        // the text on disk before the save is tried.
        juce::FileOutputStream out (longName);
        ASSERT_TRUE (out.openedOk());
        out << "old preset";
    }
    EXPECT_FALSE (root.saveToFile (longName, Ids::SavedToPreset, true));
    EXPECT_EQ (longName.loadFileAsString(), "old preset");

    // A read-only folder: the old file is neither deleted nor reported saved.
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    const auto file = locked.getChildFile ("Custom2.qel3t");
    ASSERT_TRUE (file.replaceWithText ("old contents"));
    ASSERT_TRUE (locked.setReadOnly (true));
    // Tries a real write instead of trusting the read-only setting; where the folder still accepts
    // files, the check is skipped.
    if (! locked.getChildFile ("probe").create().wasOk()) // root may write anyway
    {
        EXPECT_FALSE (root.saveToFile (file, Ids::SavedToPreset, true));
        EXPECT_EQ (file.loadFileAsString(), "old contents");
    }
    // Write access has to return before TearDown, which could not delete the file inside a locked
    // folder.
    locked.setReadOnly (false);
}

TEST_F (NodeTest, DamagedSavedStateNeverCrashes)
{
    Node source (rootType);
    source.setProperty (count, 3);
    source.setProperty (mode, "B");
    source.setProperty (response, juce::var (new VMResponse (-3.0f, 0.5f, { { 20.0f, -3.0f }, { 20000.0f, 1.5f } })));
    // Makes three children together with the two from onCreate, which is the upper limit checkNode
    // allows.
    source.addChild (Node (nestType));

    // The limits repeat those given for Count and Freq in registerTypes and must change with them.
    // A target that refused its input still holds defaults, which pass as well, so the results of
    // the restores are not checked.
    const auto checkNode = [] (const Node& node) {
        const auto c = static_cast<int> (node.getProperty (count));
        EXPECT_TRUE (c >= -1 && c <= 5) << c;
        const auto f = static_cast<double> (node.getProperty (freq));
        EXPECT_TRUE (f >= 20.0 && f <= 20000.0) << f;
        EXPECT_NE (VMResponse::fromVar (node.getProperty (response)), nullptr);
        EXPECT_LE (node.getNumChildren(), 3);
    };

    // A binary session blob, cut and with flipped bytes.
    juce::MemoryOutputStream blob;
    source.createSavedTree (Ids::SavedToSession).writeToStream (blob);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    juce::Random random (11);

    // Covers every cut from zero bytes up to and including the whole blob.
    for (size_t length = 0; length <= blob.getDataSize(); ++length)
    {
        Node target (rootType);
        target.restoreFromTree (juce::ValueTree::readFromData (bytes, length), Ids::SavedToSession);
        checkNode (target);
    }

    for (int trial = 0; trial < 3000; ++trial)
    {
        juce::MemoryBlock damaged (bytes, blob.getDataSize());
        // Overwrites one to three bytes: flips starts at 1 to 3 and is lowered before each test,
        // so the body runs that many times.
        for (int flips = 1 + random.nextInt (3); --flips >= 0;)
            damaged[random.nextInt (static_cast<int> (damaged.getSize()))] = static_cast<char> (random.nextInt (256));

        Node target (rootType);
        // Through the bounded reader the processor uses: JUCE's own overflows
        // on damaged counts.
        target.restoreFromTree (Zo::Pim::readBoundedValueTree (damaged.getData(), damaged.getSize()), Ids::SavedToSession);
        checkNode (target);
    }

    // Preset files, cut and with flipped bytes (a few through the file itself;
    // the file is read exactly as this text is parsed).
    const auto file = temporaryFolder().getChildFile ("damaged.qel3t");
    // The session scope is used here because it includes Freq and Response, which a preset leaves
    // out, so their text gets damaged too.
    const auto xml = source.createSavedTree (Ids::SavedToSession).toXmlString();
    for (int trial = 0; trial < 400; ++trial)
    {
        auto text = xml.toStdString();
        // Even trials cut the text at a random length from nothing to all of it; odd trials
        // overwrite one byte.
        if (trial % 2 == 0)
            text.resize (static_cast<size_t> (random.nextInt (static_cast<int> (text.size()) + 1)));
        else
            text[static_cast<size_t> (random.nextInt (static_cast<int> (text.size())))] = static_cast<char> (random.nextInt (256));

        Node target (rootType);
        // Ten of the 400 trials, 0, 40 and so on up to 360, go through the disk. Their numbers are
        // even, so those files hold cut text.
        if (trial % 40 == 0)
        {
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            target.loadFromFile (file, Ids::SavedToSession);
        }
        else if (const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))))
        {
            // Text that does not parse as XML never gets here, and the target is then checked with
            // its defaults.
            target.restoreFromTree (juce::ValueTree::fromXml (*parsed), Ids::SavedToSession);
        }
        checkNode (target);
    }
}

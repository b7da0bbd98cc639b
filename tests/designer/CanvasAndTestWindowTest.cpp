/*
 * Checks the two places that show a panel tree: the canvas, which wraps its elements for editing,
 * and the test window, which builds live widgets from it. Both listen to the tree they are given,
 * so most tests change the tree and then look at the components. Pack settings take another path:
 * they are stored in the shared preferences and announced by a change message, so a test has to
 * pump messages before the new folder can be seen. Structural changes cause a new build in the
 * test component, while property changes update the widgets already there.
 */
#include "designer/CanvasComponent.h"
#include "designer/TestWindow.h"
#include "tests/designer/DesignerTestSupport.h"
#include "toolkit/layout/product/ProductSkin.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::CanvasComponent;
using Zo::Facewright::TestComponent;
using Zo::Facewright::TestWindow;

namespace
{
// Run for their side effects before the tests of this file start.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

// No picture folder below holds Images/Square.png, so tests with this panel look at structure and
// bounds, not at the picture. Child 0 is the picture and child 1 the caption; later tests address
// them by index.
const char* panelXml = R"(<Panel Width="300" Height="200">
    <ImageComponent Id="Picture" X="10" Y="10" Width="40" Height="40" ImagePath="Images/Square.png"/>
    <Label Id="Caption" X="60" Y="10" Width="100" Height="20" LabelText="Caption"/>
</Panel>)";

/** A folder holding one opaque picture, as a pack setting names one. Decoded
    images are shared process-wide by name: every test names its own. */
struct PictureFolder
{
    PictureFolder (juce::Colour colour, const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), colour);
        const auto file = folder.folder.getChildFile (name);
        // The name may contain a folder, as in Images/Order.png, and the output stream does not
        // create missing folders.
        file.getParentDirectory().createDirectory();
        // The stream is flushed and closed when the constructor ends, so the picture is complete
        // on disk before a test uses the folder.
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    juce::String path() const { return folder.folder.getFullPathName(); }
    // Members are built before the constructor body runs, which already writes into this folder.
    Zo::Testing::ScratchFolder folder;
};

/** Sets a pack setting the way the preferences rows do and lets the change
    message arrive. */
void setPackSetting (int number, const juce::String& path, const std::function<bool()>& arrived)
{
    auto& settings = DesignerTest::preferences();
    settings.setValue ("Pak " + juce::String (number), path);
    // Storing the value only posts the change message; listeners hear of it while the loop runs.
    // The condition must therefore be something that becomes true because of the change, or the
    // wait times out and the check fails.
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil (arrived));
}

/** Lets pending change messages arrive when nothing visible follows them. */
void settle()
{
    // The condition is never met, so the loop runs for its full limit. Meant for checks that
    // something did not change, where there is nothing to wait for.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 200);
}

using Canvas = DesignerTest;

TEST_F (Canvas, WithoutPackSettingsThePanelStillShows)
{
    CanvasComponent canvas;
    canvas.setSize (500, 400);
    EXPECT_EQ (canvas.getResources()->getNumLocations(), 0);
    canvas.setPanel (parsePanel (panelXml));
    auto* surface = canvas.getPanelComponent();
    ASSERT_NE (surface, nullptr);
    EXPECT_EQ (surface->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    // One wrapper for each child of the panel.
    EXPECT_EQ (surface->getNumWrappers(), 2);

    const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds());
    // 250, 150 lies in the 300 by 200 panel but clear of both children: the picture ends at X 50
    // and the caption at X 160, Y 30.
    EXPECT_EQ (image.getPixelAt (250, 150), juce::Colour (0xff808080));
    const auto background = canvas.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).brighter (0.4f);
    // 450, 350 is past the panel but still within the 500 by 400 canvas, so the canvas background
    // shows there.
    EXPECT_EQ (image.getPixelAt (450, 350), background);

    // Only a panel replaces the panel.
    canvas.setPanel (juce::ValueTree ("Label"));
    // An invalid tree is ignored in the same way as a tree of another type. The unchanged pointer
    // shows that the old panel component was not even rebuilt.
    canvas.setPanel ({});
    EXPECT_EQ (canvas.getPanelComponent(), surface);
}

TEST_F (Canvas, PackSettingsAreOnlyEverAddedInTheirOrder)
{
    // Both folders hold the same relative name, so the colour tells which one answered.
    PictureFolder red (juce::Colours::red, "Images/Order.png"), blue (juce::Colours::blue, "Images/Order.png");
    // Stored as 2, 1, 3 before the canvas exists, so its constructor has to read them and order
    // them by number, not by the time they were set.
    preferences().setValue ("Pak 2", blue.path());
    preferences().setValue ("Pak 1", red.path());
    preferences().setValue ("Pak 3", "/no/such/folder");
    CanvasComponent canvas;
    auto resources = canvas.getResources();
    // The third setting names no existing folder and gets no location.
    ASSERT_EQ (resources->getNumLocations(), 2);
    EXPECT_EQ (resources->getLocation (0)->file.getFullPathName(), red.path()) << "pack setting 1 first";
    EXPECT_EQ (canvas.getImageCache()->getImage ("Images/Order.png").getPixelAt (1, 1), juce::Colours::red);

    // A cleared setting keeps serving until the document closes.
    preferences().setValue ("Pak 1", "");
    // Without this wait the check below would pass simply because the message had not arrived yet.
    settle();
    EXPECT_EQ (resources->getNumLocations(), 2);
    EXPECT_EQ (resources->getLocation (0)->file.getFullPathName(), red.path());
}

TEST_F (Canvas, APackSetWhileOpenServesImagesAtOnce)
{
    CanvasComponent canvas;
    canvas.setPanel (parsePanel (panelXml));
    // A lookup that fails first. The miss must not be remembered, or the same name would still
    // give no image after the folder is added.
    EXPECT_FALSE (canvas.getImageCache()->getImage ("Images/Green.png").isValid());

    PictureFolder green (juce::Colours::green, "Images/Green.png");
    // Setting 2 alone gives one location: the number decides the order and leaves no gap for
    // setting 1.
    setPackSetting (2, green.path(), [&] { return canvas.getResources()->getNumLocations() == 1; });
    EXPECT_EQ (canvas.getImageCache()->getImage ("Images/Green.png").getPixelAt (1, 1), juce::Colours::green);
    // The canvas hands out one font cache and does not make a new one for each call.
    EXPECT_EQ (canvas.getFontCache(), canvas.getFontCache());
    EXPECT_NE (canvas.getImageLoader(), nullptr);
}

TEST_F (Canvas, TheUndoManagerReachesEveryPanelComponent)
{
    CanvasComponent canvas;
    juce::UndoManager undo;
    canvas.setPanel (parsePanel (panelXml));
    // Given after the panel, so it has to reach the component that exists already. The second
    // setPanel below tests the other order: the canvas must remember the manager and pass it on to
    // the new component.
    canvas.setUndoManager (&undo);
    EXPECT_EQ (canvas.getPanelComponent()->getUndoManager(), &undo);
    canvas.setPanel (parsePanel (panelXml));
    EXPECT_EQ (canvas.getPanelComponent()->getUndoManager(), &undo);
}

//==============================================================================
struct FakeApplication : Zo::Facewright::ApplicationInterface
{
    void newDocument() override {}
    void openDocument (const juce::File&) override {}
    void closeDocument (Zo::Facewright::DocumentWindow*) override {}
    void runTest (juce::ValueTree) override {}
    // Just counts. The window under test lives on the test's stack, so it must not be deleted from
    // here.
    void closeTestWindow() override { ++closeRequests; }
    void showInspector (Zo::Facewright::DocumentWindow*) override {}
    void closeInspector() override {}
    void showColourConverter() override {}
    void closeColourConverter() override {}
    void setAutoSave (bool) override {}
    void refreshInspector() override {}
    juce::MenuBarModel* getMenuBarModel() override { return nullptr; }
    void lastDocumentClosed() override {}

    int closeRequests = 0;
};

using TestWindowTest = DesignerTest;

TEST_F (TestWindowTest, TheWindowShowsThePanelAndAsksTheApplicationToClose)
{
    FakeApplication app;
    auto panel = parsePanel (panelXml);
    TestWindow window (panel, &app);
    EXPECT_EQ (window.getName(), "Test");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (window.isResizable());
    auto& content = window.getTestComponent();
    EXPECT_EQ (window.getContentComponent(), &content);
    EXPECT_EQ (content.getBounds().getWidth(), 300);
    EXPECT_EQ (content.getBounds().getHeight(), 200);
    ASSERT_NE (content.getBuilder(), nullptr);
    // Found by its Id, and a real label rather than an editing wrapper.
    EXPECT_NE (dynamic_cast<juce::Label*> (content.getBuilder()->getComponent ("Caption")), nullptr);

    // Height resizes the window with its content.
    const auto before = window.getHeight();
    // The window holds a handle to this same tree and hears the change synchronously, so no
    // messages need pumping.
    panel.setProperty ("Height", 260, nullptr);
    EXPECT_EQ (content.getHeight(), 260);
    // 260 - 200 = 60: the frame stays the same and only the content's growth is added.
    EXPECT_EQ (window.getHeight(), before + 60);

    window.closeButtonPressed();
    EXPECT_EQ (app.closeRequests, 1);
}

TEST_F (TestWindowTest, StructuralChangesRebuildPropertyChangesDoNot)
{
    auto panel = parsePanel (panelXml);
    TestComponent test (panel);
    // Later counts are compared with this one, so the test does not depend on how many builds the
    // constructor makes.
    const auto builds = test.getNumBuilds();
    auto* caption = test.getBuilder()->getComponent ("Caption");
    ASSERT_NE (caption, nullptr);

    panel.getChild (1).setProperty ("X", 90, nullptr);
    EXPECT_EQ (test.getNumBuilds(), builds);
    // The same pointer means that the widget was moved in place and keeps its state.
    EXPECT_EQ (test.getBuilder()->getComponent ("Caption"), caption);
    EXPECT_EQ (caption->getX(), 90);

    panel.appendChild (parsePanel (R"(<TextButton Id="Go" X="10" Y="100" Width="80" Height="24" ButtonText="Go"/>)"), nullptr);
    // Adding a child rebuilds everything, so the caption pointer from above is no longer valid
    // from here on.
    EXPECT_EQ (test.getNumBuilds(), builds + 1);
    EXPECT_NE (test.getBuilder()->getComponent ("Go"), nullptr);
    // Picture, caption and button make 3; widgets left over from the old build would make it 5.
    EXPECT_EQ (test.getNumChildComponents(), 3) << "the old widgets went with the old build";

    panel.removeChild (0, nullptr);
    EXPECT_EQ (test.getNumBuilds(), builds + 2);
    // The picture was child 0, so the caption and the button remain.
    EXPECT_EQ (test.getNumChildComponents(), 2);

    // Re-pointed at another document's panel.
    auto other = parsePanel (R"(<Panel Width="120" Height="80"><Label Id="Only" X="0" Y="0" Width="50" Height="20"/></Panel>)");
    test.setPanel (other);
    EXPECT_EQ (test.getBounds().getWidth(), 120);
    EXPECT_NE (test.getBuilder()->getComponent ("Only"), nullptr);
    // A change to the old tree. Were it still followed, a build from it would bring the caption
    // back.
    panel.appendChild (juce::ValueTree ("Label"), nullptr);
    EXPECT_EQ (test.getBuilder()->getComponent ("Caption"), nullptr) << "the old panel is no longer followed";
}

TEST_F (TestWindowTest, APainterChosenWhileShownIsTakenOverSafely)
{
    // Choosing a painter makes the wrapper add a modifier child from inside
    // its own callback; the test component must not delete that wrapper
    // there and then.
    Zo::Tools::Facewright::registerCustomFactory();
    // Relies on the factory registered just above, which makes this element type known to the
    // builders.
    auto panel = parsePanel (R"(<Panel Width="200" Height="100">
        <PimLambdaButton Id="Button" X="10" Y="10" Width="120" Height="40" PaintFunction="0"/>
    </Panel>)");
    TestComponent test (panel);
    // The canvas and the test component follow the same tree, so a child added on behalf of one is
    // heard by the other as well.
    Zo::Facewright::CanvasComponent canvas;
    canvas.setPanel (panel);
    const auto builds = test.getNumBuilds();

    panel.getChild (0).setProperty ("PaintFunction", 5, nullptr);
    // The rebuild is put off to the message loop, so the current callback can return before the
    // old widgets are deleted. The count rises only once messages are pumped.
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return test.getNumBuilds() > builds; }));
    EXPECT_NE (test.getBuilder()->getComponent ("Button"), nullptr);
    // The modifier child was written to the panel tree itself, so it outlives the rebuild.
    EXPECT_TRUE (panel.getChild (0).getChildWithName ("LambdaButton").isValid());
}

TEST_F (TestWindowTest, APackSetWhileOpenServesLaterBuilds)
{
    auto panel = parsePanel (R"(<Panel Width="100" Height="100">
        <ImageComponent Id="Picture" X="10" Y="10" Width="40" Height="40" ImagePath="Images/Later.png"/>
    </Panel>)");
    TestComponent test (panel);
    auto* picture = dynamic_cast<juce::ImageComponent*> (test.getBuilder()->getComponent ("Picture"));
    ASSERT_NE (picture, nullptr);
    // Without a pack the widget is still built; it just has no image.
    EXPECT_FALSE (picture->getImage().isValid());

    PictureFolder red (juce::Colours::red, "Images/Later.png");
    // The folder reaches the current builder's resources without a new build.
    setPackSetting (1, red.path(), [&] { return test.getBuilder()->getResources()->getNumLocations() == 1; });
    test.rebuild();
    // Looked up again, because the earlier pointer belonged to the previous build.
    picture = dynamic_cast<juce::ImageComponent*> (test.getBuilder()->getComponent ("Picture"));
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getImage().getPixelAt (1, 1), juce::Colours::red);
}

} // namespace

// A demo of the toolkit's periphery as a user sees it: run under Xvfb, it
// builds one window with the OpenGL picture and panorama, a layout with bars,
// a scrolled grid and a plotter window, works them as a user would, and saves
// screenshots (OpenGL ones read back with glReadPixels) into the folder named
// by QEL_DEMO_OUTPUT (default: the working folder).

#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/OpenGLTestHost.h"
#include "toolkit/widgets/layout/CollectionView.h"
#include "toolkit/widgets/layout/Layout.h"
#include "toolkit/widgets/meters/Plotter.h"
#include "toolkit/widgets/opengl/OpenGL360ImageViewer.h"
#include "toolkit/widgets/opengl/OpenGLComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace Zo::Pim;

namespace
{
// The initialiser runs before any test body starts, and nothing reads the flag afterwards, hence
// maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// juce::File wants an absolute path, so the variable should hold one. Creating the folder on each
// call does no harm, since an existing folder counts as success.
juce::File outputFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("QEL_DEMO_OUTPUT", juce::File::getCurrentWorkingDirectory().getFullPathName());
    juce::File folder (path);
    folder.createDirectory();
    return folder;
}

// The assertion needs a function returning void, and when it fails it leaves only this function:
// the test goes on to its next picture.
void save (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (image.isValid()) << name;
    auto file = outputFolder().getChildFile (name);
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append a new PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::printf ("saved %s\n", file.getFullPathName().toRawUTF8());
}

// Runs the message loop in 5 ms slices until the time is up, so timers and posted messages are
// still handled while the test waits. A plain sleep would hold them back.
void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

juce::Font roboto (float height, bool bold = false)
{
    return juce::Font ("Roboto", height, bold ? juce::Font::bold : juce::Font::plain);
}

// The press point comes before the current point here. The event counts as dragged as soon as the
// two differ, and its positions are relative to `c`. The test passes it straight to a handler, so
// JUCE's own click counting and drag threshold play no part.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> downAt, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downAt, now, 1, at != downAt };
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

// The four-colour test picture with its corners named, so a flip shows.
juce::Image labelledFourColours (int size)
{
    auto image = Zo::Testing::fourColourImage (size);
    juce::Graphics g (image);
    // For the 280 px picture this gives letters about 25 px high in quadrants of 140 px.
    g.setFont (roboto (size / 11.0f, true));
    const int h = size / 2;
    g.setColour (juce::Colours::white);
    g.drawText ("TOP LEFT", 0, 0, h, h, juce::Justification::centred);
    g.setColour (juce::Colours::black);
    g.drawText ("TOP RIGHT", h, 0, h, h, juce::Justification::centred);
    g.setColour (juce::Colours::white);
    // Both lower quadrants carry the same word, and only the text colour tells left from right:
    // white on the left, black on the right, as in the upper row.
    g.drawText ("BOTTOM", 0, h, h, h, juce::Justification::centred);
    g.setColour (juce::Colours::black);
    g.drawText ("BOTTOM", h, h, h, h, juce::Justification::centred);
    return image;
}

// An equirectangular scene: sky, ground, a pillar every 45 degrees with
// its heading written on it.
juce::Image panorama (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The gradient runs straight down from the top edge to the horizon at half height, because
    // both of its points have x = 0.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b3d91), 0, 0, juce::Colour (0xff9fd3ff), 0, h * 0.5f, false));
    g.fillRect (0, 0, w, h / 2);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a7d2a), 0, h * 0.5f, juce::Colour (0xff2e3b14), 0, (float) h, false));
    // The height is h - h / 2 rather than h / 2, so that an odd height leaves no unpainted row at
    // the bottom.
    g.fillRect (0, h / 2, w, h - h / 2);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    for (int i = 0; i < 36; ++i)
        g.drawVerticalLine (i * w / 36, 0.0f, (float) h);
    // The 11 lines are 15 degrees of height apart. Rows 0 and 12 would be the poles and are left
    // out.
    for (int j = 1; j < 12; ++j)
        g.drawHorizontalLine (j * h / 12, 0.0f, (float) w);
    const juce::Colour pillars[] = { juce::Colours::orangered, juce::Colours::gold, juce::Colours::deepskyblue,
                                     juce::Colours::violet, juce::Colours::orange, juce::Colours::lime,
                                     juce::Colours::hotpink, juce::Colours::white };
    // Pillar i stands at heading i x 45 degrees; the first straddles the
    // seam, so each is drawn once more a full turn to the right.
    for (int i = 0; i < 8; ++i)
        for (int x : { i * w / 8, i * w / 8 + w })
        {
            // With w = 2048, pillar 0 is drawn around x = 0 and again around x = 2048, and each
            // copy loses the half outside the image. For the other pillars the second copy lies
            // wholly outside and is clipped away.
            g.setColour (pillars[i]);
            g.fillRect (x - w / 80, h / 4, w / 40, h / 2);
            g.setColour (juce::Colours::black);
            g.setFont (roboto (h / 14.0f, true));
            // The degree sign is given as UTF-8 bytes through CharPointer_UTF8, because
            // juce::String expects a plain literal to be ASCII. The text box is w / 10 wide,
            // broader than the pillar, and ends at the horizon: 5/12 + 1/12 of the height.
            g.drawText (juce::String (i * 45) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")), x - w / 20,
                        h * 5 / 12, w / 10, h / 12, juce::Justification::centred);
        }
    return image;
}

// Clears each frame before the components draw.
struct Background : OpenGLComponent
{
    using OpenGLComponent::OpenGLComponent;
    // Nothing to create or release here: the drawing below uses no textures, buffers or shaders of
    // its own.
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        juce::gl::glClearColor (0.12f, 0.12f, 0.14f, 1.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }
};

// Reads the last finished frame (components painted over the OpenGL
// drawing) with glReadPixels, first thing in the next frame: Mesa's
// software renderer keeps the back buffer across the swap, while its
// front buffer reads back empty under Xvfb.
struct LastFrameReader : OpenGLComponent
{
    using OpenGLComponent::OpenGLComponent;
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        using namespace juce::gl;
        ++frames;
        // Does nothing until read() asks for a picture, and not before the third call, so that
        // earlier frames have been drawn and there is something to read.
        if (! wanted || frames < 3)
            return;
        auto* t = getTarget();
        const double scale = getContext().getRenderingScale();
        // glReadPixels counts physical pixels, while the component's size is in logical ones. At a
        // scale of 1.5 a 720 x 320 window needs 1080 x 480.
        const int w = juce::roundToInt (t->getWidth() * scale), h = juce::roundToInt (t->getHeight() * scale);
        juce::HeapBlock<juce::uint8> pixels ((size_t) (w * h * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        // BGRA bytes are how JUCE lays out an ARGB pixel in little-endian memory, so rows can be
        // copied without conversion. A row of w * 4 bytes always meets the pack alignment of 4 and
        // has no padding.
        glReadPixels (0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.get());
        // A software image keeps its pixels in ordinary memory, where they can be written
        // directly.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            // OpenGL delivers the bottom row first, so row 0 goes to line h - 1. Copying line by
            // line also allows for an image whose line stride is larger than w * 4.
            for (int row = 0; row < h; ++row)
                memcpy (data.getLinePointer (h - 1 - row), pixels.get() + row * w * 4, (size_t) w * 4);
        }
        std::lock_guard<std::mutex> l (mutex);
        // The image is stored before `wanted` is cleared, so a caller that sees the flag drop
        // finds the new picture. Each capture makes a new image, and those handed out earlier keep
        // their pixels.
        frame = image;
        wanted = false;
    }
    // Call it on the message thread, which it keeps running while the OpenGL side fills `frame`.
    // If no frame has ever been captured, the result is a null image, which save() reports.
    juce::Image read()
    {
        pump (100); // a few finished frames
        wanted = true;
        Zo::Testing::pumpMessagesUntil ([this] { return ! wanted.load(); });
        std::lock_guard<std::mutex> l (mutex);
        return frame;
    }
    std::atomic<bool> wanted { false };
    std::atomic<int> frames { 0 };
    std::mutex mutex;
    juce::Image frame;
};

struct Tile : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        // The component's name carries the item index, which sets both the text and the hue: item
        // 9 gets 9 / 45 = 0.2 of the colour circle.
        const int n = getName().getIntValue();
        const auto colour = juce::Colour::fromHSV ((float) n / 45.0f, 0.55f, 0.85f, 1.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.setFont (roboto (22.0f, true));
        g.drawText ("Item " + getName(), getLocalBounds(), juce::Justification::centred);
    }
};

struct TileSource : CollectionViewSource
{
    int getNumSections() override { return 1; }
    int getNumItems (int) override { return 45; }
    juce::Component* refreshItemComponent (int, int index, juce::Component* existing) override
    {
        // A component passed in is used again for the new index, and a tile is made only when
        // there is none. The source keeps no pointer to what it returns.
        auto* tile = existing != nullptr ? existing : new Tile();
        tile->setName (juce::String (index));
        // Changing a component's name does not redraw it, so a reused tile would go on showing its
        // previous number and colour.
        tile->repaint();
        return tile;
    }
    juce::Component* createHeader (int) override
    {
        auto* header = new juce::Label ({}, "Presets");
        header->setFont (roboto (18.0f, true));
        header->setColour (juce::Label::textColourId, juce::Colours::white);
        header->setColour (juce::Label::backgroundColourId, juce::Colour (0xff30343c));
        return header;
    }
    bool isSectionCollapsed (int) override { return false; }
};

// Writes its own height as it paints, so the screenshot itself shows what the layout gave each
// panel.
struct Panel : juce::Component
{
    Panel (juce::String text, juce::Colour c) : label (std::move (text)), colour (c) {}
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
        g.setColour (juce::Colours::white);
        g.setFont (roboto (20.0f, true));
        g.drawText (label + "  " + juce::String (getHeight()) + " px", getLocalBounds(), juce::Justification::centred);
    }
    juce::String label;
    juce::Colour colour;
};
} // namespace

// The scenes run one after another, each in its own window. The assertions mostly guard the waits;
// the pictures and printed numbers are there for a person to judge.
TEST (WidgetsDemo, SavesScreenshots)
{
    // Covers text drawn with the default sans-serif font, which does not go through roboto().
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Roboto");

    // OpenGL: the picture and the panorama on one shared context.
    juce::Component glHost;
    glHost.setOpaque (false);
    glHost.setBounds (60, 60, 720, 320);
    glHost.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    glHost.setVisible (true);
    // Declared ahead of the components that refer to them, the context and renderer are destroyed
    // after those components.
    juce::OpenGLContext context;
    OpenGLComponentRenderer renderer;
    Background background (context, renderer, -100);
    // The reader's number is the lowest, to put it ahead of the background: once the clear has
    // run, the last frame is gone.
    LastFrameReader reader (context, renderer, -1000);
    OpenGLImageSource source;
    OpenGLImageComponent picture (context, source, renderer, 0);
    glHost.addAndMakeVisible (picture);
    picture.setBounds (20, 20, 280, 280);
    picture.setImage (labelledFourColours (280));
    OpenGL360ImageViewer viewer;
    glHost.addAndMakeVisible (viewer);
    viewer.setBounds (320, 20, 380, 280);
    viewer.setImage (panorama (2048, 1024));
    viewer.setViewAngles (0.0f, 20.0f);
    for (auto* c : std::initializer_list<OpenGLComponent*> { &background, &reader, &picture })
        c->attachTo (&glHost);

    save (reader.read(), "opengl-window.png");
    picture.requestSnapshot();
    // The snapshot is not there as soon as it is requested. A failed wait ends the test here,
    // before the pointer is dereferenced.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return picture.isSnapshotReady(); }));
    save (*picture.getSnapshot(), "opengl-image-snapshot.png");

    // Drag the panorama to the left and let go: it turns and coasts.
    viewer.mouseDown (mouse (viewer, { 300, 140 }, { 300, 140 }, left));
    // Twenty moves of 10 px, from x = 290 to 100, with about 16 ms of message handling after each,
    // so the viewer sees a drag spread over time and not one jump.
    for (int x = 290; x >= 100; x -= 10)
    {
        viewer.mouseDrag (mouse (viewer, { 300, 140 }, { (float) x, 150 }, left));
        pump (16);
    }
    viewer.mouseUp (mouse (viewer, { 300, 140 }, { 100, 150 }, left));
    pump (50);
    std::printf ("coasting: yaw %.1f, yaw velocity %.2f deg/tick\n", viewer.getYaw(), viewer.getYawVelocity());
    // read() itself pumps for 100 ms or more, so the picture shows a slightly later moment than
    // the yaw just printed.
    save (reader.read(), "opengl-panorama-coasting.png");
    Zo::Testing::pumpMessagesUntil ([&] { return ! viewer.getTimer().isRunning(); });
    std::printf ("stopped: yaw %.1f, pitch %.1f\n", viewer.getYaw(), viewer.getPitch());
    save (reader.read(), "opengl-panorama-stopped.png");

    // The components leave glHost while it still has its window, and only then is the window
    // removed.
    for (auto* c : std::initializer_list<OpenGLComponent*> { &picture, &reader, &background })
        c->attachTo (nullptr);
    glHost.removeFromDesktop();

    // A column of panels with red bars; the upper bar dragged 60 px down.
    juce::Component layoutHost;
    layoutHost.setBounds (60, 420, 360, 420);
    layoutHost.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    layoutHost.setVisible (true);
    Panel top ("Editor", juce::Colour (0xff2d4f73)), middle ("Inspector", juce::Colour (0xff3c6e47)),
        bottom ("Log", juce::Colour (0xff6b4a2f));
    Layout layout (1);
    layout.addComponent (&top, 60, 1000, 120, 0);
    auto* upperBar = layout.addResizerBar (4, 10);
    layout.addComponent (&middle, 60, 1000, 160, 0);
    layout.addResizerBar (4, 10);
    layout.addComponent (&bottom, 60, 1000, 120, 0);
    for (auto* c : layout.getComponents (true))
        layoutHost.addAndMakeVisible (c);
    // Bars above the panels they overlap.
    for (int i = 0; i < layout.getNumItems(); ++i)
        if (Layout::Item item; layout.getItem (i, item) && item.type == Layout::ownedComponent)
            item.getComponent()->toFront (false);
    layout.layOut (layoutHost.getLocalBounds());
    upperBar->mouseDown (mouse (*upperBar, { 5, 5 }, { 5, 5 }, left));
    // One drag event carries the whole 60 px, from y = 5 to y = 65, in the bar's own coordinates.
    upperBar->mouseDrag (mouse (*upperBar, { 5, 5 }, { 5, 65 }, left));
    std::printf ("layout: top %d px, middle %d px, bottom %d px\n", top.getHeight(), middle.getHeight(), bottom.getHeight());
    // The snapshot paints the components on the spot, so no waiting is needed as it is for the
    // OpenGL pictures.
    save (layoutHost.createComponentSnapshot (layoutHost.getLocalBounds()), "layout-bar-dragged.png");
    layoutHost.removeFromDesktop();

    // A grid of 45 tiles scrolled part way down.
    TileSource tiles;
    CollectionView grid;
    grid.setBounds (460, 420, 480, 400);
    grid.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    grid.setVisible (true);
    grid.setSource (&tiles);
    // Three tiles fit across the 480 px window, 3 x 140 + 2 x 12 = 444, so 45 tiles need far more
    // rows than 400 px can show.
    grid.setItemSize (140, 90);
    grid.setSpacing (12, 12);
    grid.getViewport().setViewPosition (0, 250);
    grid.refresh();
    pump (50);
    save (grid.createComponentSnapshot (grid.getLocalBounds()), "grid-scrolled.png");
    grid.removeFromDesktop();

    // Two traces with legend, the cursor near the end and HOLD on.
    for (int frame = 0; frame < 24; ++frame)
    {
        std::vector<float> sine (64), ramp (64);
        for (int i = 0; i < 64; ++i)
        {
            // The sample number runs on across frames, so the curves join up: frame 1 starts at n
            // = 64. In all, 24 x 64 = 1536 samples are sent, more than the 1200 waited for below.
            const int n = frame * 64 + i;
            sine[(size_t) i] = std::sin ((float) n * 0.02f);
            // The sawtooth climbs from -0.5 to just under 0.5 every 300 samples, and the ripple
            // adds at most 0.1, which stays well inside the plotted range of -1.2 to 1.2.
            ramp[(size_t) i] = 0.5f * (float) ((n % 300) - 150) / 150.0f + 0.1f * std::sin ((float) n * 0.5f);
        }
        // Declared after the vectors, the frame is destroyed before them at the end of each round,
        // while the sample data still exists.
        Plotter::Frame f ("Plotter demo", 64, 0.0, 1200);
        f.addProbe ("sine", sine.data(), -1.2f, 1.2f, (int) 0xff4fc3f7);
        f.addProbe ("sawtooth", ramp.data(), -1.2f, 1.2f, (int) 0xffffb74d);
    }
    // The null test comes first because the trace may not exist yet when polling starts.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return Plotter::getWindow ("Plotter demo")->getHistory ("sine") != nullptr
                                                             && Plotter::getWindow ("Plotter demo")->getHistory ("sine")->size() == 1200; }));
    auto* window = Plotter::getWindow ("Plotter demo");
    window->setTopLeftPosition (100, 100);
    auto& plot = window->getPlot();
    auto* trace = window->getTrace ("sine");
    // The window's handler gets an event whose component is the trace, so x = 450 is measured
    // within the trace.
    window->mouseDown (mouse (*trace, { 450, 40 }, { 450, 40 }, left));
    // triggerClick only posts the click, so the hold takes effect once messages have run.
    window->getHoldButton().triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return window->isHolding(); }));
    pump (100);
    save (plot.createComponentSnapshot (plot.getLocalBounds()), "plotter-hold.png");
    Plotter::closeWindow ("Plotter demo");
}

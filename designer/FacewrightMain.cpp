// The panel designer as a program of its own: one new document at start,
// quitting when its last document window closes.
#include "designer/Application.h"
#include "toolkit/layout/product/ProductSkin.h"

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

namespace Zo::Facewright
{
namespace
{
    // JUCE looks the window manager's atoms up without creating them, and
    // without them no window appears. On a bare X server (a virtual display)
    // nobody has made them: the program does, and keeps its connection open
    // while it runs, since the server drops them when its last client leaves.
    class WindowManagerAtoms
    {
    public:
        WindowManagerAtoms()
        {
#if JUCE_LINUX
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                      "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                      "_NET_FRAME_EXTENTS", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_NET_SUPPORTED" })
                XInternAtom (display, name, False);
            XSync (display, False);
#endif
        }

        ~WindowManagerAtoms()
        {
#if JUCE_LINUX
            if (display != nullptr)
                XCloseDisplay (display);
#endif
        }

    private:
#if JUCE_LINUX
        ::Display* display = nullptr;
#endif
        JUCE_DECLARE_NON_COPYABLE (WindowManagerAtoms)
    };
    /** The products' flat dark greys with the orange accent, in Roboto. */
    class DesignerLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        DesignerLookAndFeel()
            : juce::LookAndFeel_V4 ({ 0xff2a2a2a,   // window background (42, 42, 42)
                                      0xff1e1e1e,   // widget background (30, 30, 30)
                                      0xff323232,   // menu background (50, 50, 50)
                                      0xff4a4a4a,   // outline
                                      0xffd3d3d3,   // default text
                                      0xff3c3c3c,   // default fill
                                      0xffffffff,   // highlighted text
                                      0xfff26522,   // highlighted fill: the orange (242, 101, 34)
                                      0xffd3d3d3 }) // menu text
        {
            setDefaultSansSerifTypefaceName ("Roboto");
        }
    };
} // namespace

class FacewrightApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Facewright"; }
    const juce::String getApplicationVersion() override { return "3.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        atoms = std::make_unique<WindowManagerAtoms>();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The products' own widget types and painters, as their panels use them.
        Zo::Tools::Facewright::registerCustomFactory();
        designer = std::make_unique<Application> (true);
        designer->newDocument();
    }

    void shutdown() override
    {
        designer.reset();
        Zo::PimLayout::Interface::installCustomFactory (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        atoms.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    DesignerLookAndFeel lookAndFeel;
    std::unique_ptr<WindowManagerAtoms> atoms;
    std::unique_ptr<Application> designer;
};

} // namespace Zo::Facewright

START_JUCE_APPLICATION (Zo::Facewright::FacewrightApplication)

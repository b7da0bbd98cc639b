#include "tests/support/GuiTestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <memory>

namespace Zo::Testing
{

namespace
{
    // JUCE looks these up without creating them; a window manager normally
    // has. The connection stays open while the tests run: an X server may
    // reset, dropping its atoms, when its last client disconnects.
    ::Display* internWindowManagerAtoms()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return nullptr;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                  "_NET_FRAME_EXTENTS", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_NET_SUPPORTED" })
            XInternAtom (display, name, False);
        XSync (display, False);
        return display;
    }

    // Test processes share one X server, and JUCE walks the whole window tree
    // (other processes' windows included) while those windows come and go. A
    // standalone JUCE program ignores the resulting BadWindow errors; a test
    // process is not one, so Xlib's default handler would end it.
    int ignoreXError (::Display*, XErrorEvent*)
    {
        return 0;
    }

    class GuiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            XSetErrorHandler (ignoreXError);
            atomKeeper = internWindowManagerAtoms();
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            gui.reset();
            if (atomKeeper != nullptr)
                XCloseDisplay (atomKeeper);
            atomKeeper = nullptr;
        }

    private:
        ::Display* atomKeeper = nullptr;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };
} // namespace

bool useGuiTestEnvironment()
{
    static const bool added = (::testing::AddGlobalTestEnvironment (new GuiEnvironment), true);
    return added;
}

} // namespace Zo::Testing

/*
 * Interns a fixed list of atom names over a private X connection, which the constructor opens and
 * the destructor closes.
 */
#include "toolkit/widgets/windows/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace Zo::Pim
{
WindowManagerAtoms::WindowManagerAtoms()
{
    // A null name makes Xlib use the DISPLAY environment variable.
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return;
    // False lets the server create a missing name; one that exists keeps its atom.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DIALOG",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_FRAME_EXTENTS", "_NET_WM_ICON",
                              "_MOTIF_WM_HINTS", "_NET_SUPPORTED" })
        XInternAtom (x, name, False);
    XSync (x, False);
    display = x;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    // Still null if the constructor returned early; the member is a void pointer, so the header
    // needs no Xlib include.
    if (display != nullptr)
        XCloseDisplay (static_cast<::Display*> (display));
}
} // namespace Zo::Pim

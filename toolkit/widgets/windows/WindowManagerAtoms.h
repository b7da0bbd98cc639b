#pragma once

namespace Zo::Pim
{
/** JUCE looks up the window manager's atoms without creating them, and
    without them its windows never appear. A desktop's window manager has
    made them; on a bare X server (a kiosk, a virtual display) nobody has.
    This makes them and keeps its own connection open for as long as it
    lives, since an X server may reset and drop them when its last client
    leaves. Does nothing where there is no X display. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* display = nullptr;
};
} // namespace Zo::Pim

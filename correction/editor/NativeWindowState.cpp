// JUCE's own X display and its loaded Xlib functions: the editor asks the
// same connection its windows live on. Compiled without the precompiled
// header, which holds JUCE's headers without the X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "correction/editor/NativeWindowState.h"

namespace Zo::Products::Qel3::Correction
{
PeerWindowState getPeerWindowState (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return PeerWindowState::viewable;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return PeerWindowState::gone;
    return attributes.map_state == IsViewable ? PeerWindowState::viewable : PeerWindowState::hidden;
#else
    juce::ignoreUnused (peer);
    return PeerWindowState::viewable;
#endif
}
} // namespace Zo::Products::Qel3::Correction

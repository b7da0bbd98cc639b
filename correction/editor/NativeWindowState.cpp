// JUCE's own X display and its loaded Xlib functions: the editor asks the
// same connection its windows live on. Compiled without the precompiled
// header, which holds JUCE's headers without the X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "correction/editor/NativeWindowState.h"

namespace Zo::Products::Qel3::Correction
{
bool isPeerWindowViewable (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return true;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;
    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused (peer);
    return true;
#endif
}
} // namespace Zo::Products::Qel3::Correction

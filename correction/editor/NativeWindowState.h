#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Correction
{
/** What the X server does with the peer's window. A host may unmap its own
    window around the editor (hidden, minimised, another tab), or destroy it
    with the editor's inside, without the editor's components hearing of it.
    Message thread. */
enum class PeerWindowState
{
    viewable, ///< it and every window it lies in are mapped (or the system cannot tell)
    hidden,   ///< it or a window it lies in is unmapped
    gone      ///< the server knows the window no more
};
PeerWindowState getPeerWindowState (juce::ComponentPeer& peer);
} // namespace Zo::Products::Qel3::Correction

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Correction
{
/** Whether the X server shows the peer's window: it and every window it
    lies in are mapped. A host may unmap its own window around the editor
    (hidden, minimised, another tab) without the editor's components
    hearing of it. True where the windowing system cannot tell. Message
    thread. */
bool isPeerWindowViewable (juce::ComponentPeer& peer);
} // namespace Zo::Products::Qel3::Correction

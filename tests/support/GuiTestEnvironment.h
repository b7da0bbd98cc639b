#pragma once

namespace Zo::Testing
{

/** Sets JUCE's GUI up once for a whole test executable (tearing it down
    between tests leaves the X11 layer with stale state) and makes windows
    work on a bare X server such as Xvfb, where no window manager has created
    the atoms JUCE sets on its windows. Call from a test file at namespace
    scope:

        [[maybe_unused]] static const bool gui = Zo::Testing::useGuiTestEnvironment();
*/
bool useGuiTestEnvironment();

} // namespace Zo::Testing

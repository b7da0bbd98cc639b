#pragma once

#include <functional>

namespace Zo::Testing
{

/** Makes the test's main thread JUCE's message thread for the whole test
    executable. Call from a test file at namespace scope:

        [[maybe_unused]] static const bool loop = Zo::Testing::useMessageThread();
*/
bool useMessageThread();

/** Runs the message loop until done() holds or the loop has run for
    limitMs milliseconds; says whether done() held. */
bool pumpMessagesUntil (const std::function<bool()>& done, int limitMs = 10000);

} // namespace Zo::Testing

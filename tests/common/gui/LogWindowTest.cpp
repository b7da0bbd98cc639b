/*
 * Exercises LogWindow as the current JUCE logger: messages are queued when logged and reach the
 * document when the queue is flushed. The tests call flushPendingMessages themselves instead of
 * waiting for the window's timer, so they decide exactly when lines appear. They then read the
 * document back through viewLines and strip the time stamps with messageOf. Buttons are pressed
 * through click, which acts before it returns and so keeps the order of logging, clicking and
 * flushing fixed.
 */
#include "common/gui/windows/LogWindow.h"
#include "tests/support/GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using Zo::Products::Qel3::Common::LogWindow;

namespace
{

[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

juce::StringArray viewLines (const LogWindow& window)
{
    juce::StringArray lines;
    lines.addLines (window.getDocument().getAllContent());
    // Empty strings are dropped so that a line break after the last message does not count as a
    // line. Passing false keeps lines made of spaces.
    lines.removeEmptyStrings (false);
    return lines;
}

juce::String messageOf (const juce::String& line)
{
    // Cuts at the first "] ", the end of the time stamp, so a message that contains the same
    // characters stays whole.
    return line.fromFirstOccurrenceOf ("] ", false, false);
}

// A synchronous left click (triggerClick would go through the message
// queue, where the window's timer could drain lines in between).
void click (Zo::Pim::LambdaButton& button)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at,
                              juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                              now, at, now, 1, false);
    button.mouseDown (e);
    button.mouseUp (e);
}

} // namespace

TEST (LogWindow, IsTheLoggerWhileItExistsAndLinesAreTimeStamped)
{
    {
        LogWindow window;
        // Creating the window is enough to install it, so the static writeToLog calls below reach
        // it.
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &window);
        EXPECT_EQ (window.getName(), "Logger Window");
        EXPECT_EQ (window.getContentComponent()->getWidth(), 600);
        EXPECT_TRUE (window.getAutoScrollButton().getToggleState());
        EXPECT_FALSE (window.getPauseButton().getToggleState());

        juce::Logger::writeToLog ("hello");
        EXPECT_TRUE (viewLines (window).isEmpty()); // nothing before the tick
        window.flushPendingMessages();
        const auto lines = viewLines (window);
        ASSERT_EQ (lines.size(), 1);
        EXPECT_EQ (messageOf (lines[0]), "hello");
        // "[16 Dec 2026 6:02:08am] hello"
        EXPECT_TRUE (lines[0].matchesWildcard ("[* * 20?? *:??:???m] hello", false)) << lines[0];

        // Queued lines left at destruction are freed with the window.
        juce::Logger::writeToLog ("never shown");
    }
    // The window takes itself out as the logger when destroyed; otherwise later log calls would go
    // to a dead object.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST (LogWindow, KeepsTheNewestTenThousandLines)
{
    LogWindow window;
    for (int i = 0; i < 10500; ++i)
        window.logMessage ("line " + juce::String (i));
    window.flushPendingMessages();

    const auto lines = viewLines (window);
    ASSERT_EQ (lines.size(), LogWindow::maxLines);
    EXPECT_EQ (messageOf (lines[0]), "line 500");
    EXPECT_EQ (messageOf (lines[lines.size() - 1]), "line 10499");
    // The document's undo history would otherwise keep every line ever shown.
    EXPECT_FALSE (const_cast<juce::CodeDocument&> (window.getDocument()).getUndoManager().canUndo());

    window.logMessage ("one more");
    window.flushPendingMessages();
    const auto after = viewLines (window);
    ASSERT_EQ (after.size(), LogWindow::maxLines);
    // With the view already full, one new line pushes out exactly one old one.
    EXPECT_EQ (messageOf (after[0]), "line 501");
    EXPECT_EQ (messageOf (after[after.size() - 1]), "one more");
}

TEST (LogWindow, PauseDropsLinesAndClearEmptiesOnlyTheView)
{
    LogWindow window;
    window.logMessage ("before");
    click (window.getPauseButton());
    ASSERT_TRUE (window.getPauseButton().getToggleState());
    // Dropped at the moment of logging, not held back: it does not turn up after the pause ends.
    window.logMessage ("while paused");
    click (window.getPauseButton());
    ASSERT_FALSE (window.getPauseButton().getToggleState());
    window.logMessage ("after");
    window.flushPendingMessages();
    auto lines = viewLines (window);
    ASSERT_EQ (lines.size(), 2);
    // Logged before the pause but not yet flushed, this line survives it: pausing does not empty
    // the queue.
    EXPECT_EQ (messageOf (lines[0]), "before");
    EXPECT_EQ (messageOf (lines[1]), "after");

    window.logMessage ("queued");
    // Clear empties the document but leaves the queue, so the line logged just before it appears
    // at the next flush.
    click (window.getClearButton());
    EXPECT_EQ (window.getDocument().getNumCharacters(), 0);
    window.flushPendingMessages();
    lines = viewLines (window);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (messageOf (lines[0]), "queued");
}

TEST (LogWindow, AutoScrollFollowsTheEndOnlyWhenOn)
{
    LogWindow window;
    for (int i = 0; i < 200; ++i)
        window.logMessage (juce::String (i));
    window.flushPendingMessages();
    // With auto-scroll on, the caret is moved to the end of the document after the flush.
    EXPECT_EQ (window.getView().getCaretPos().getPosition(), window.getDocument().getNumCharacters());

    click (window.getAutoScrollButton());
    ASSERT_FALSE (window.getAutoScrollButton().getToggleState());
    // Both caret and scroll position go to the top, so a flush that still followed the end would
    // move at least one of them.
    window.getView().moveCaretToTop (false);
    window.getView().scrollToLine (0);
    window.logMessage ("appended");
    window.flushPendingMessages();
    EXPECT_EQ (window.getView().getCaretPos().getPosition(), 0);
    EXPECT_EQ (window.getView().getFirstLineOnScreen(), 0);
    EXPECT_EQ (messageOf (viewLines (window)[200]), "appended");
}

TEST (LogWindow, CloseButtonCallsTheCallbackOrLeavesTheWindowOpen)
{
    LogWindow window;
    window.closeButtonPressed();
    // With no callback set, the close button does nothing to the window's visibility.
    EXPECT_TRUE (window.isVisible());

    int calls = 0;
    window.setCloseCallback ([&calls] { ++calls; });
    window.closeButtonPressed();
    EXPECT_EQ (calls, 1);
}

TEST (LogWindow, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder)
{
    LogWindow window;
    // 4 * 2000 = 8000 lines stay below the limit of 10000, so none are trimmed and the total can
    // be checked exactly.
    constexpr int threads = 4, perThread = 2000;
    std::vector<std::thread> producers;
    // t is captured by value because the loop variable changes and ends while the threads run. No
    // ASSERT may stand between here and the joins: its early return would destroy running threads,
    // which terminates the program.
    for (int t = 0; t < threads; ++t)
        producers.emplace_back ([&window, t] {
            for (int i = 0; i < perThread; ++i)
                juce::Logger::writeToLog ("thread " + juce::String (t) + " line " + juce::String (i));
        });
    // Drain while they write, as the timer would.
    for (int pass = 0; pass < 50; ++pass)
        window.flushPendingMessages();
    // Joining before the last flush makes sure that no line is queued after it.
    for (auto& p : producers)
        p.join();
    window.flushPendingMessages();

    const auto lines = viewLines (window);
    ASSERT_EQ (lines.size(), threads * perThread);
    // The line number expected next from each thread. Lines of different threads may mix freely;
    // within one thread the numbers must rise by one from 0.
    std::vector<int> next (threads, 0);
    for (const auto& line : lines)
    {
        const auto text = messageOf (line);
        const int t = text.fromFirstOccurrenceOf ("thread ", false, false).getIntValue();
        const int i = text.fromFirstOccurrenceOf (" line ", false, false).getIntValue();
        ASSERT_TRUE (t >= 0 && t < threads) << text;
        // Rebuilding the text from the two parsed numbers exposes a line that was cut or mixed
        // with another.
        EXPECT_EQ (text, "thread " + juce::String (t) + " line " + juce::String (i));
        EXPECT_EQ (i, next[(size_t) t]) << text;
        next[(size_t) t] = i + 1;
    }
}

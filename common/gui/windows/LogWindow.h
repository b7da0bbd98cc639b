#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/core/Timer.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>

namespace Zo::Products::Qel3::Common
{

/** A diagnostic window that is also the process's JUCE logger while it
    exists: every logged text appears, time-stamped, in a read-only view that
    keeps the last 10000 lines.

    logMessage may be called from any thread: it only links the line into a
    lock-free multi-producer list (one allocation, no lock). Everything else,
    construction and destruction included, is message-thread only; a timer
    there moves queued lines into the view twenty times a second. */
class LogWindow : public juce::DocumentWindow,
                  public juce::Logger
{
public:
    LogWindow();
    ~LogWindow() override;

    void logMessage (const juce::String& message) override;

    /** Called when the window's close button is pressed; without one the
        window stays open. */
    void setCloseCallback (std::function<void()> callback);
    void closeButtonPressed() override;

    /** Moves every queued line into the view (the timer's function). */
    void flushPendingMessages();

    static constexpr int maxLines = 10000;

    const juce::CodeDocument& getDocument() const noexcept { return document; }
    juce::CodeEditorComponent& getView() noexcept { return view; }
    Pim::LambdaButton& getAutoScrollButton() noexcept { return autoScrollButton; }
    Pim::LambdaButton& getPauseButton() noexcept { return pauseButton; }
    Pim::LambdaButton& getClearButton() noexcept { return clearButton; }

private:
    struct PendingLine
    {
        std::atomic<PendingLine*> next { nullptr };
        juce::String text;
    };

    Pim::LambdaComponent content;
    juce::CodeDocument document;
    juce::CodeEditorComponent view { document, nullptr };
    Pim::LambdaButton autoScrollButton { "AutoScroll" };
    Pim::LambdaButton pauseButton { "Pause" };
    Pim::LambdaButton clearButton { "Clear" };
    Pim::Timer timer;
    std::atomic<bool> paused { false };
    PendingLine* placeholder = new PendingLine();   // the consumer's end
    std::atomic<PendingLine*> head { placeholder }; // where producers link
    std::function<void()> closeCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogWindow)
};

} // namespace Zo::Products::Qel3::Common

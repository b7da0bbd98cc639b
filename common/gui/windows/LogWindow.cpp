/*
 * Collects log texts from any thread and shows them in a text view. logMessage links each text
 * into a list, and flushPendingMessages, run by the timer, takes them out, appends them to the
 * document and trims it. The list always keeps one node whose text is already used up, the
 * placeholder, so producers work only at the head and the consumer only at the placeholder. The
 * window becomes the logger last in the constructor and gives that up first in the destructor,
 * before the list is freed.
 */
#include "common/gui/windows/LogWindow.h"

namespace Zo::Products::Qel3::Common
{

namespace
{

    const juce::Colour accent (242, 101, 34);

    // Clear does not toggle on a click, so it is drawn in the off colours, while the other two
    // show their state.
    void paintLogButton (Pim::LambdaButton* button, juce::Graphics& g)
    {
        const bool on = button->getToggleState();
        g.fillAll (on ? accent : juce::Colour (50, 50, 50));
        g.setColour (on ? juce::Colours::black : accent);
        g.drawText (button->getButtonText(), button->getLocalBounds(), juce::Justification::centred, true);
    }

} // namespace

LogWindow::LogWindow()
    : juce::DocumentWindow ("Logger Window", juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                | juce::DocumentWindow::closeButton,
                            true)
{
    setUsingNativeTitleBar (true);

    view.setReadOnly (true);
    view.setFont (view.getFont().withHeight (16.0f));
    content.addAndMakeVisible (view);

    for (auto* button : { &autoScrollButton, &pauseButton, &clearButton })
    {
        button->setPaintFunction (paintLogButton);
        content.addAndMakeVisible (*button);
    }
    autoScrollButton.setClickingTogglesState (true);
    autoScrollButton.setToggleState (true, juce::dontSendNotification);
    pauseButton.setClickingTogglesState (true);
    pauseButton.setClickFunction ([this] (Pim::LambdaButton* button) {
        // Relaxed order is enough, as the flag guards no other data; a thread may still log a line
        // just after the press.
        paused.store (button->getToggleState(), std::memory_order_relaxed);
    });
    // Empties only the document: lines still queued appear with the next flush.
    clearButton.setClickFunction ([this] (Pim::LambdaButton*) {
        document.replaceAllContent ({});
        document.clearUndoHistory();
    });

    content.setPaintFunction ([] (Pim::LambdaComponent*, juce::Graphics& g) { g.fillAll (juce::Colour (100, 100, 100)); });
    content.setResizedFunction ([this] (Pim::LambdaComponent* c) {
        autoScrollButton.setBounds (20, 5, 100, 20);
        pauseButton.setBounds (120, 5, 100, 20);
        clearButton.setBounds (240, 5, 100, 20);
        view.setBounds (0, 30, c->getWidth(), c->getHeight() - 30);
    });
    content.setSize (600, 200);

    setContentNonOwned (&content, true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, false);
    setVisible (true);

    timer.setCallback ([this] { flushPendingMessages(); });
    timer.setFrequency (20);
    timer.start();

    // Comes last, so that texts arrive only once the window can show them.
    juce::Logger::setCurrentLogger (this);
}

LogWindow::~LogWindow()
{
    // Another logger may have been installed since; that one must stay.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
    timer.stop();

    // Frees the placeholder and any lines still queued, which are dropped unseen. No thread may
    // still be inside logMessage at this point.
    for (auto* line = placeholder; line != nullptr;)
    {
        auto* next = line->next.load (std::memory_order_acquire);
        delete line;
        line = next;
    }
    placeholder = nullptr;

    clearContentComponent();
}

void LogWindow::logMessage (const juce::String& message)
{
    // Texts logged during a pause are dropped, not held back for later.
    if (paused.load (std::memory_order_relaxed))
        return;

    auto* line = new PendingLine();
    line->text = "[" + juce::Time::getCurrentTime().toString (true, true, true, false) + "] " + message;
    // The exchange gives each producer its own predecessor. Until the next line links the two, the
    // consumer sees a null `next` and stops there, picking the rest up at a later flush. The
    // predecessor cannot be deleted meanwhile, because the consumer frees a node only after seeing
    // its `next` set. The release pairs with the consumer's acquire, so the text is complete when
    // read.
    auto* previous = head.exchange (line, std::memory_order_acq_rel);
    previous->next.store (line, std::memory_order_release);
}

void LogWindow::setCloseCallback (std::function<void()> callback)
{
    closeCallback = std::move (callback);
}

void LogWindow::closeButtonPressed()
{
    if (closeCallback)
        closeCallback();
}

void LogWindow::flushPendingMessages()
{
    juce::String added;
    int count = 0;
    // The node just read becomes the new placeholder and the old one is freed: with lines A and B
    // queued behind P, P and A are deleted and B stays, its text cleared.
    while (auto* next = placeholder->next.load (std::memory_order_acquire))
    {
        added << next->text << "\n";
        next->text = {};
        delete placeholder;
        placeholder = next;
        ++count;
    }
    if (count == 0)
        return;

    document.insertText (document.getNumCharacters(), added);

    // The document counts the empty line after the final line break too.
    const int lines = document.getNumLines() - 1;
    // With 10003 lines the cut ends at the start of line index 3, which removes the oldest three.
    // A text with line breaks counts as several lines.
    if (lines > maxLines)
        document.deleteSection (0, juce::CodeDocument::Position (document, lines - maxLines, 0).getPosition());

    // A log has nothing to undo, and the undo history would keep every line.
    document.clearUndoHistory();

    if (autoScrollButton.getToggleState())
        view.moveCaretToEnd (false);
}

} // namespace Zo::Products::Qel3::Common

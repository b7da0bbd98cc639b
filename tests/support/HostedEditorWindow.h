#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Zo::Testing
{
/** A plug-in's editor in a plain top-level window at (20, 20), as a host
    shows it: no title bar, the editor not owned by the window. Taken out of
    the window before it is deleted, as JUCE's own hosts do. */
struct HostedEditorWindow
{
    explicit HostedEditorWindow (juce::AudioPluginInstance& plugin) : window ("Qel 3", juce::Colours::black, 0, true)
    {
        editor = plugin.createEditorIfNeeded();
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (editor, true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);
    }

    ~HostedEditorWindow()
    {
        window.clearContentComponent();
        delete editor;
    }

    HostedEditorWindow (const HostedEditorWindow&) = delete;
    HostedEditorWindow& operator= (const HostedEditorWindow&) = delete;

    juce::DocumentWindow window;
    juce::AudioProcessorEditor* editor = nullptr;
};
} // namespace Zo::Testing

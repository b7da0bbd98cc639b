/*
 * Puts a page with the resource pack's problem over a window. showIfNeeded is the way in: it asks
 * the context for a problem, logs it, and shows a notice sized to the holder, which then owns it.
 * The heading is painted, while the explanation sits in a read-only text editor, and the notice
 * follows its parent's size from then on.
 */
#include "common/gui/windows/ResourcePackNotice.h"

namespace Zo::Products::Qel3::Common::Components
{
ResourcePackNotice::ResourcePackNotice (const juce::String& problem) : text (problem)
{
    setOpaque (true);
    // Above the always-on-top layers of an editor too.
    setAlwaysOnTop (true);
    body.setMultiLine (true, true);
    body.setReadOnly (true);
    body.setCaretVisible (false);
    body.setScrollbarsShown (true);
    body.setFont (juce::Font (16.0f));
    body.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    body.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    body.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    body.setColour (juce::TextEditor::textColourId, juce::Colour (214, 214, 214));
    body.setText (text, false);
    addAndMakeVisible (body);
}

ResourcePackNotice* ResourcePackNotice::showIfNeeded (const ProductContext& context, Pim::ModalHolder& holder)
{
    const auto problem = context.getResourcePackProblem();
    if (problem.isEmpty())
        return nullptr;
    juce::Logger::writeToLog ("Qel 3: " + problem);
    auto* notice = new ResourcePackNotice (problem);
    notice->setBounds (holder.getLocalBounds());
    notice->showModalWindow (&holder, false);
    // Without a parent the notice was not taken in by the holder, so nothing else would delete it.
    if (notice->getParentComponent() == nullptr)
    {
        delete notice;
        return nullptr;
    }
    return notice;
}

void ResourcePackNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (27, 27, 27));
    g.setColour (juce::Colour (242, 101, 34));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("Qel 3 cannot show this window", getLocalBounds().reduced (40, 0).withTop (40).withHeight (32),
                juce::Justification::centredLeft, true);
}

void ResourcePackNotice::resized()
{
    // The heading spans 40 to 72, so the text starts 12 pixels below it and ends 40 above the
    // bottom edge.
    body.setBounds (getLocalBounds().reduced (40, 0).withTop (84).withTrimmedBottom (40));
}

void ResourcePackNotice::parentSizeChanged()
{
    // Keeps the window covered when it is resized; the parent can be null while the notice is
    // outside a holder.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}
} // namespace Zo::Products::Qel3::Common::Components

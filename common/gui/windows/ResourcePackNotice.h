#pragma once

#include "common/state/ProductContext.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Common::Components
{
/** Covers a window whose resource pack is missing or unreadable with the
    reason, the places searched and the fix, instead of the empty page the
    panels would give. Drawn with JUCE's own font, since the pack's fonts are
    missing too; the text can be selected and copied. Owned by the modal
    holder it is shown in. Message thread only. */
class ResourcePackNotice : public juce::Component,
                           public Pim::ModalWindow
{
public:
    explicit ResourcePackNotice (const juce::String& problem);

    /** Shows a notice over the whole holder when the context's pack has a
        problem; returns it (owned by the holder), or null when all is well. */
    static ResourcePackNotice* showIfNeeded (const ProductContext& context, Pim::ModalHolder& holder);

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    juce::String text;
    juce::TextEditor body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourcePackNotice)
};
} // namespace Zo::Products::Qel3::Common::Components

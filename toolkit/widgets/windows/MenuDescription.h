#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Zo::Pim
{

/** A tree of menu entries that goes into a juce::PopupMenu in one call: a
    separator, an item, a named sub-menu of its children, or (without text)
    its children added at the current level. */
struct MenuDescription
{
    MenuDescription (const juce::String& text, int itemId, bool isSeparator = false);

    juce::String text;
    int itemId = 0;
    bool isSeparator = false;
    bool ticked = false;
    bool enabled = true;
    std::vector<MenuDescription> children;
};

void addMenuDescription (juce::PopupMenu& menu, const MenuDescription& description);

} // namespace Zo::Pim

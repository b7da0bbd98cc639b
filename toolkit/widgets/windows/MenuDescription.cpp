/*
 * Walks the tree depth first and adds entries in order; a separator takes precedence over
 * children, and children over a plain item.
 */
#include "toolkit/widgets/windows/MenuDescription.h"

namespace Zo::Pim
{

MenuDescription::MenuDescription (const juce::String& t, int id, bool separator)
    : text (t), itemId (id), isSeparator (separator)
{
}

void addMenuDescription (juce::PopupMenu& menu, const MenuDescription& d)
{
    if (d.isSeparator)
    {
        menu.addSeparator();
        return;
    }

    if (! d.children.empty())
    {
        if (d.text.isNotEmpty())
        {
            juce::PopupMenu sub;
            for (const auto& child : d.children)
                addMenuDescription (sub, child);
            // The final 0 gives the sub-menu's own entry no result id, so d.itemId goes unused
            // here.
            menu.addSubMenu (d.text, sub, d.enabled, nullptr, d.ticked, 0);
        }
        else
        {
            for (const auto& child : d.children)
                addMenuDescription (menu, child);
        }
        return;
    }

    // An entry with neither text nor children adds nothing.
    if (d.text.isNotEmpty())
        menu.addItem (d.itemId, d.text, d.enabled, d.ticked);
}

} // namespace Zo::Pim

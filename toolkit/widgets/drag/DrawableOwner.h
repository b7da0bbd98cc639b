#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** Drawables (typically parsed SVGs a paint function uses) that a widget owns
    for its lifetime and deletes last first. Message thread only. */
class DrawableOwner
{
public:
    /** Takes ownership; null is ignored. */
    void addOwnedDrawable (juce::Drawable* drawable)
    {
        if (drawable != nullptr)
            drawables.add (drawable);
    }

    /** Gives ownership back to the caller without deleting; unknown objects
        are ignored. */
    void removeOwnedDrawable (juce::Drawable* drawable) { drawables.removeObject (drawable, false); }

    void clearOwnedDrawables()
    {
        while (! drawables.isEmpty())
            drawables.removeLast();
    }

    const juce::OwnedArray<juce::Drawable>& getOwnedDrawables() const noexcept { return drawables; }

protected:
    DrawableOwner() = default;
    ~DrawableOwner() { clearOwnedDrawables(); }

private:
    juce::OwnedArray<juce::Drawable> drawables;
};

} // namespace Zo::Pim

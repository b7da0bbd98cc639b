/*
 * Turns the attributes stored in a panel's tree into JUCE values and brings the tree itself within
 * bounds. Bounding walks the tree recursively, clamps a fixed list of numeric attributes on each
 * node it keeps, drops unusable children and adds up the changes. The Read helpers convert text to
 * colours, fonts and images and fall back to a default font or an invalid image when a name or
 * cache is missing. The label code builds on them, so it needs no checks of its own.
 */
#include "toolkit/layout/PanelRules.h"

#include "toolkit/layout/LayoutIds.h"

#include <cmath>

namespace Zo::PimLayout
{

juce::Justification justificationFromIndex (int index)
{
    // Each entry is a sum of JUCE's flag bits: index 4 gives 17, which is left (1) plus bottom
    // (16), and index 8 gives 36, horizontally centred (4) plus vertically centred (32).
    static constexpr int flags[] = { 1, 2, 8, 16, 17, 18, 9, 10, 36, 33, 34, 12, 20, 4, 64, 32 };
    if (index < 0)
        return juce::Justification (0);
    if (index >= (int) std::size (flags))
        return juce::Justification::centred;
    return juce::Justification (flags[index]);
}

juce::StringArray parseMenuItemList (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, true);

    for (auto& token : tokens)
    {
        // One replace takes a single blank from before a quote, hence the loop: "Saw  ", with two
        // blanks loses one on each of two passes and ends as Saw once the comma and quotes are
        // gone.
        while (token.contains (" \""))
            token = token.replace (" \"", "\"");
        // Commas go from the whole token, also from inside quotes, so "A,B" becomes AB.
        token = token.removeCharacters (",").removeCharacters ("\"");
    }
    return tokens;
}

namespace
{
    struct Bound
    {
        const juce::Identifier* id;
        double lowest, highest;
    };

    int clampNumbers (juce::ValueTree& node)
    {
        using namespace PanelLimits;
        // One table serves all element types. Apart from CornersRadius below, an attribute is
        // bounded only if it is listed here.
        static const Bound bounds[] = {
            { &Ids::X, -maxPosition, maxPosition },
            { &Ids::Y, -maxPosition, maxPosition },
            { &Ids::Width, 0, maxSide },
            { &Ids::Height, 0, maxSide },
            { &Ids::ArrowWidth, 0, maxSide },
            { &Ids::ArrowHeight, 0, maxSide },
            { &Ids::LedWidth, 0, maxSide },
            { &Ids::LedHeight, 0, maxSide },
            { &Ids::SliderWidth, 0, maxSide },
            { &Ids::SliderHeight, 0, maxSide },
            { &Ids::LabelWidth, 0, maxSide },
            { &Ids::LabelHeight, 0, maxSide },
            { &Ids::WidthBands, 0, maxSide },
            { &Ids::WidthButtons, 0, maxSide },
            { &Ids::HeightButtons, 0, maxSide },
            { &Ids::SpaceButtons, -maxSide, maxSide },
            { &Ids::LabelOffsetX, -maxPosition, maxPosition },
            { &Ids::LabelOffsetY, -maxPosition, maxPosition },
            { &Ids::NumGreenLeds, 0, maxCount },
            { &Ids::NumYellowLeds, 0, maxCount },
            { &Ids::NumOrangeLeds, 0, maxCount },
            { &Ids::NumRedLeds, 0, maxCount },
            { &Ids::NumberBand, 0, maxCount },
            { &Ids::NumberButtons, 0, maxCount },
            { &Ids::NumFrames, 0, maxCount },
            { &Ids::FirstFrame, -maxCount, maxCount },
            { &Ids::LastFrame, -maxCount, maxCount },
            { &Ids::LabelTextNumLines, 0, maxCount },
            { &Ids::CornerRadius, 0, maxRadius },
            { &Ids::IndicatorThickness, 0, maxRadius },
            { &Ids::ShadowOffsetX, -maxRadius, maxRadius },
            { &Ids::ShadowOffsetY, -maxRadius, maxRadius },
            { &Ids::ShadowThickness, 0, maxRadius },
            { &Ids::LabelFontSize, 0, maxFontSize },
            { &Ids::TextFontSize, 0, maxFontSize },
            { &Ids::FontSize, 0, maxFontSize },
            { &Ids::LabelFontKerning, -maxKerning, maxKerning },
        };
        static const juce::Identifier cornersRadius ("CornersRadius");

        int changed = 0;
        const auto clamp = [&] (const juce::Identifier& id, double lowest, double highest) {
            // An absent attribute is not created, so code that fills in defaults still sees it as
            // missing.
            const auto* value = node.getPropertyPointer (id);
            if (value == nullptr)
                return;
            const auto number = static_cast<double> (*value);
            // NaN and infinity need the explicit test, because they are replaced by 0 and not by
            // the nearest limit.
            if (std::isfinite (number) && number >= lowest && number <= highest)
                return;
            const auto bounded = std::isfinite (number) ? juce::jlimit (lowest, highest, number) : juce::jlimit (lowest, highest, 0.0);
            // The limits above are whole numbers, so a Width of 20000.5 is stored as the int
            // 16384. The double branch would matter only for a fractional limit.
            node.setProperty (id, bounded == std::floor (bounded) ? juce::var ((int) bounded) : juce::var (bounded), nullptr);
            ++changed;
        };
        for (const auto& bound : bounds)
            clamp (*bound.id, bound.lowest, bound.highest);
        clamp (cornersRadius, 0, maxRadius);
        return changed;
    }

    int boundNode (juce::ValueTree& node, int depth)
    {
        int changed = clampNumbers (node);
        // Runs from the last child down, so a removal does not shift the indices still to be
        // visited.
        for (int i = node.getNumChildren(); --i >= 0;)
        {
            auto child = node.getChild (i);
            // Text between the elements has no type; nothing builds from it.
            if (! child.isValid() || child.getType().toString().isEmpty() || depth >= 16 || i >= PanelLimits::maxChildren)
            {
                // A removed subtree counts as one change, whatever its size. The limit goes by the
                // index before removal: of 2001 children with a text node at index 0, both index
                // 2000 and index 0 go, which leaves 1999. A node at depth 16 loses all its
                // children, and that also ends the recursion.
                node.removeChild (i, nullptr);
                ++changed;
                continue;
            }
            changed += boundNode (child, depth + 1);
        }
        return changed;
    }
} // namespace

int boundPanelTree (juce::ValueTree& panel)
{
    return panel.isValid() ? boundNode (panel, 0) : 0;
}

namespace Read
{
    juce::Colour colour (const juce::var& value)
    {
        // Eight digits are alpha, red, green and blue: ff484848 is an opaque grey, while a plain 0
        // is fully transparent.
        return juce::Colour::fromString (value.toString());
    }

    juce::Font font (ResourceManager* rm, const juce::String& specification, float pointHeight)
    {
        juce::Font f;
        if (specification.isNotEmpty() && rm != nullptr && rm->getFontCache() != nullptr)
            f = rm->getFontCache()->getFont (specification);
        // Replaces whatever height the cached font came with.
        return f.withPointHeight (pointHeight);
    }

    juce::Image image (ResourceManager* rm, const juce::String& name)
    {
        if (name.isEmpty() || rm == nullptr)
            return {};
        // With a loader present its answer is final; the cache is not tried after a failed lookup.
        if (auto* loader = rm->getImageLoader())
            return loader->getImage (name);
        return cachedImage (rm, name);
    }

    juce::Image cachedImage (ResourceManager* rm, const juce::String& name)
    {
        if (name.isEmpty() || rm == nullptr || rm->getImageCache() == nullptr)
            return {};
        return rm->getImageCache()->getImage (name);
    }
} // namespace Read

bool applyLabelProperty (juce::Label& label, const juce::ValueTree& element, const juce::Identifier& property,
                         ResourceManager* resourceManager, bool withKerning)
{
    const auto& v = element[property];
    // The text comes from the panel and not from the user, so the label's listeners are not told.
    if (property == Ids::LabelText)
        label.setText (v.toString(), juce::dontSendNotification);
    else if (property == Ids::LabelFont || property == Ids::LabelFontSize || (withKerning && property == Ids::LabelFontKerning))
    {
        // Font, size and kerning arrive as separate properties, so a change to one rebuilds the
        // font from the element's current values of them all. The order in which they arrive
        // therefore does not affect the final font.
        auto font = Read::font (resourceManager, element[Ids::LabelFont].toString(), element[Ids::LabelFontSize].toString().getFloatValue());
        if (withKerning)
            font = font.withExtraKerningFactor (element[Ids::LabelFontKerning].toString().getFloatValue());
        label.setFont (font);
    }
    else if (property == Ids::LabelTextColor)
        label.setColour (juce::Label::textColourId, Read::colour (v));
    else if (property == Ids::LabelBackgroundColor)
        label.setColour (juce::Label::backgroundColourId, Read::colour (v));
    else if (property == Ids::EditorTextColor)
        label.setColour (juce::TextEditor::textColourId, Read::colour (v));
    else if (property == Ids::EditorHighlightedTextColor)
        label.setColour (juce::TextEditor::highlightedTextColourId, Read::colour (v));
    else if (property == Ids::EditorHighlightColor)
        label.setColour (juce::TextEditor::highlightColourId, Read::colour (v));
    else if (property == Ids::EditorBackgroundColor)
        label.setColour (juce::TextEditor::backgroundColourId, Read::colour (v));
    else if (property == Ids::EditorCaretColor)
        label.setColour (juce::CaretComponent::caretColourId, Read::colour (v));
    else
        return false;
    return true;
}

} // namespace Zo::PimLayout

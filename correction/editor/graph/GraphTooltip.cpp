/*
 * Shows two properties of a node as editable labels in a bubble and keeps the bubble placed over
 * the point they describe. Changes of the node reach the labels and the position through update
 * functions on one controller. Edits go the other way: the label's text is parsed, written to the
 * node and then read back for display. The graph's own changes lead to the same placement code in
 * graphChanged.
 */
#include "correction/editor/graph/GraphTooltip.h"

#include "common/state/ProductContext.h"
#include "common/state/PropertyDefinition.h"

namespace Zo::Products::Qel3::Correction::Components
{
namespace
{
    const juce::Colour textColour (179, 179, 179);
    const juce::Colour bubbleColour (27, 27, 27);
    const juce::Colour highlightColour (242, 101, 34);
} // namespace

// The controller is built from the node member, not the parameter, so node must stay declared
// before controller.
GraphTooltip::GraphTooltip (const Common::ProductContext& context, Common::State::UpdateQueue* queue,
                            const Common::State::Node& shownNode, const juce::Identifier& x, const juce::Identifier& y)
    : node (shownNode), xKey (x), yKey (y), controller (queue, node)
{
    setBufferedToImage (true);
    // This calls resized() at once, so the labels get their bounds before they are added below.
    setSize (86, 48);

    controller.addUpdateFunction (
        { xKey, yKey }, [this] {
            // An update can arrive while the tooltip is not attached to a graph; there is nothing
            // to place it against then.
            if (graph != nullptr)
                graphChanged (graph);
        },
        false, true);

    const auto font = context.getRegularFont().withHeight (15.0f);
    for (auto [label, key] : { std::pair { &upperLabel, xKey }, std::pair { &lowerLabel, yKey } })
    {
        bindLabel (*label, key);
        styleLabel (*label, font);
        addAndMakeVisible (*label);
    }
}

GraphTooltip::~GraphTooltip() = default;

void GraphTooltip::bindLabel (juce::Label& label, const juce::Identifier& key)
{
    const auto& definition = node.getPropertyDefinition (key);
    const auto show = [this, &label, key, &definition] {
        const auto value = node.getProperty (key);
        // Sent without notification: otherwise showing a value would trigger onTextChange and
        // write the displayed, perhaps rounded, text back to the node.
        label.setText (definition.toDisplayText ? definition.toDisplayText (value) : value.toString(),
                       juce::dontSendNotification);
    };
    controller.addUpdateFunction ({ key }, show, false, true);

    label.onTextChange = [this, &label, key, &definition, show] {
        const auto text = label.getText();
        // Without a parser, text that does not begin with a number is read as 0.
        node.setProperty (key, definition.fromDisplayText ? definition.fromDisplayText (text) : juce::var (text.getDoubleValue()));
        // The stored value may differ from the typed one (limits) or not change at all.
        show();
    };
}

void GraphTooltip::styleLabel (juce::Label& label, const juce::Font& font)
{
    label.setFont (font);
    label.setEditable (true, false, false); // a click edits; leaving the field keeps the edit
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, textColour);
    label.setColour (juce::Label::textWhenEditingColourId, textColour);
    label.setColour (juce::CaretComponent::caretColourId, textColour);
    for (auto id : { juce::Label::backgroundColourId, juce::Label::backgroundWhenEditingColourId,
                     juce::Label::outlineColourId, juce::Label::outlineWhenEditingColourId })
        label.setColour (id, juce::Colours::transparentBlack);
    // These are editor colours, set on the label because it hands its explicit colours to the text
    // editor it opens.
    label.setColour (juce::TextEditor::highlightColourId, highlightColour);
    label.setColour (juce::TextEditor::highlightedTextColourId, bubbleColour);
    // The label makes a new editor for each edit, so the centring has to be applied every time one
    // is shown.
    label.onEditorShow = [&label] {
        if (auto* editor = label.getCurrentTextEditor())
            editor->setJustification (juce::Justification::centred);
    };
}

void GraphTooltip::graphChanged (Graph* g)
{
    if (g == nullptr)
        return;
    const auto plot = g->getPlotBounds();
    const auto px = (float) (g->valueToX ((double) node.getProperty (xKey)) + plot.getX()) + offset.x;
    const auto py = (float) (g->valueToY ((double) node.getProperty (yKey)) + plot.getY()) + offset.y;
    // Puts the middle of the bottom edge on the shifted point. For a size of 86 x 48 and a point
    // at (200, 100), the offset makes it (200, 89) and the translation (157, 41).
    setTransform (juce::AffineTransform::translation (px - (float) getWidth() / 2.0f, py - (float) getHeight()));
}

void GraphTooltip::resized()
{
    repaint();
    const auto bounds = getLocalBounds();
    // Keeps 2 pixels above the labels and 10 below them for the tail. A height of 48 leaves 36, so
    // the labels span 2 to 20 and 20 to 38; an odd remainder gives the lower label the extra
    // pixel.
    const int avail = std::max (bounds.getHeight() - 12, 0);
    const int half = avail / 2;
    upperLabel.setBounds (bounds.getX(), bounds.getY() + 2, bounds.getWidth(), half);
    lowerLabel.setBounds (bounds.getX(), bounds.getY() + 2 + half, bounds.getWidth(), avail - half);
}

void GraphTooltip::paint (juce::Graphics& g)
{
    // The inset keeps the outline's stroke inside the element, and the limit to half the size
    // stops a tiny element from getting a negative rectangle.
    const auto r = getLocalBounds().toFloat().reduced (juce::jmin (0.666f, getWidth() / 2.0f), juce::jmin (0.666f, getHeight() / 2.0f));
    const auto b = r.getBottom();
    constexpr auto pi = juce::MathConstants<float>::pi;
    // addArc takes a bounding box, so this is the side of each corner's box and the corners curve
    // with a radius of 2.5.
    constexpr float radius = 5.0f;

    juce::Path bubble;
    // The outline starts at the tip and runs counterclockwise, which is why the arc angles
    // decrease. The tail is 12 pixels wide and 9 high, and the body ends at b - 9.
    bubble.startNewSubPath (r.getCentreX(), b);
    bubble.lineTo (r.getX() + (r.getWidth() + 12.0f) / 2.0f, b - 9.0f);
    bubble.lineTo (r.getRight() - radius, b - 9.0f);
    bubble.addArc (r.getRight() - radius, b - 14.0f, radius, radius, pi, pi / 2.0f);
    bubble.lineTo (r.getRight(), r.getY() + radius);
    bubble.addArc (r.getRight() - radius, r.getY(), radius, radius, pi / 2.0f, 0.0f);
    bubble.lineTo (r.getX() + radius, r.getY());
    bubble.addArc (r.getX(), r.getY(), radius, radius, 0.0f, -pi / 2.0f);
    bubble.lineTo (r.getX(), b - 14.0f);
    bubble.addArc (r.getX(), b - 14.0f, radius, radius, -pi / 2.0f, -pi);
    bubble.lineTo (r.getX() + (r.getWidth() - 12.0f) / 2.0f, b - 9.0f);
    bubble.closeSubPath();

    g.setColour (bubbleColour);
    g.fillPath (bubble);
    g.setColour (textColour);
    g.strokePath (bubble, juce::PathStrokeType (0.666f));
}

} // namespace Zo::Products::Qel3::Correction::Components

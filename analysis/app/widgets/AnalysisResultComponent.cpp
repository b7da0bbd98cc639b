/*
 * Paints the badge from a state number and two texts. setResult replaces all three together, shows
 * the info button in the error state only and asks for a repaint; paint then derives colour, tag
 * and headline position from the state through the helpers here. A state outside the enum is
 * tolerated and gives an empty tag of the minimum width. The drawings are loaded once in the
 * constructor, and painting goes on without one that could not be loaded.
 */
#include "analysis/app/widgets/AnalysisResultComponent.h"

#include "analysis/app/AnalysisContext.h"

namespace Zo::Products::Qel3::Analysis::Widgets
{
namespace
{
    constexpr float fontHeight = 15.333f, tagHeight = 19.333f;
    const juce::Colour textOnTag { 0xff1b1b1b }, instructionColour { 0xffb3b3b3 };

    // Replaces the black parts once at loading, so paint can draw the icon as it is. Returns null
    // when the drawing could not be loaded.
    std::unique_ptr<juce::Drawable> loadRecoloured (AnalysisContext& context, const juce::String& path, juce::Colour colour)
    {
        auto drawing = context.loadDrawable (path);
        if (drawing != nullptr)
            drawing->replaceColour (juce::Colours::black, colour);
        return drawing;
    }

    // Fitted into the box, centred; a drawing without bounds is drawn as it is.
    void drawFitted (juce::Graphics& g, const juce::Drawable& drawing, juce::Rectangle<float> box)
    {
        const auto bounds = drawing.getDrawableBounds();
        if (bounds.isEmpty())
        {
            drawing.draw (g, 1.0f);
            return;
        }
        drawing.drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
    }

    // Returns false for an unknown state and leaves the colour untouched; paint then keeps the
    // colour the graphics context already has.
    bool stateColour (int state, juce::Colour& colour)
    {
        switch (state)
        {
            case AnalysisResultComponent::ready:
                colour = juce::Colour (0xffb3b3b3);
                return true;
            case AnalysisResultComponent::inProgress:
                colour = juce::Colour (0xfff26522);
                return true;
            case AnalysisResultComponent::done:
                colour = juce::Colour (0xff549152);
                return true;
            case AnalysisResultComponent::error:
                colour = juce::Colour (0xffc53f3f);
                return true;
            default:
                return false;
        }
    }
} // namespace

AnalysisResultComponent::AnalysisResultComponent (AnalysisContext& c) : context (c)
{
    doneIcon = loadRecoloured (context, "SVG/DoneNoCircle.svg", textOnTag);
    errorIcon = loadRecoloured (context, "SVG/Cross.svg", textOnTag);

    auto info = context.loadDrawable ("SVG/Info2.svg");
    // The drawing is handed over to the button, and the paint function keeps only a plain pointer,
    // which is null when loading failed.
    auto* infoDrawing = info.release();
    infoButton.addOwnedDrawable (infoDrawing);
    infoButton.setPaintFunction ([infoDrawing] (Pim::LambdaButton* b, juce::Graphics& g) {
        if (infoDrawing == nullptr)
            return;
        // Has an effect on the first paint only, as no black is left to replace afterwards.
        infoDrawing->replaceColour (juce::Colours::black, juce::Colour (0xffb3b3b3));
        drawFitted (g, *infoDrawing, b->getLocalBounds().toFloat());
    });
    // Added without being made visible: the badge starts in the ready state, and setResult shows
    // the button on an error.
    addChildComponent (infoButton);
}

AnalysisResultComponent::~AnalysisResultComponent() = default;

void AnalysisResultComponent::setResult (int newState, const juce::String& newHeadline, const juce::String& newInstruction)
{
    state = newState;
    headline = newHeadline;
    instruction = newInstruction;
    infoButton.setVisible (state == error);
    repaint();
}

juce::String AnalysisResultComponent::tagText (int s)
{
    switch (s)
    {
        case ready:
            return "READY";
        case inProgress:
            return "IN PROGRESS";
        case done:
            return "DONE";
        case error:
            return "ERROR";
        default:
            return {};
    }
}

// Ten pixels per character, but at least 80: "IN PROGRESS" has 11 characters and gets 110, while
// "READY" would get 50 and is raised to 80.
float AnalysisResultComponent::tagWidth (int s) { return (float) juce::jmax (80, 10 * tagText (s).length()); }

juce::Rectangle<float> AnalysisResultComponent::headlineArea (int s, const juce::String& text, float width)
{
    const auto fw = juce::jmax (width - 1.333f, 0.0f);
    const bool higher = s == error || text.containsChar ('\n');
    return { 0.6665f, higher ? 19.333f : 27.333f, fw, 32.0f };
}

// Centred, with its lower edge 11 px above the badge's: at a width of 200 it covers 91 to 109.
void AnalysisResultComponent::resized() { infoButton.setBounds (getWidth() / 2 - 9, getHeight() - 29, 18, 18); }

void AnalysisResultComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto fw = juce::jmax (w - 1.333f, 0.0f);
    // The frame's top lies at half the tag height, so its line passes behind the middle of the
    // tag. At a height of 120, fh is 109.667 and the frame ends at 119.3335; half the line width
    // of 1.333 more reaches exactly 120.
    const auto fh = juce::jmax (juce::jmax (h - 1.333f, 0.0f) - 9.0f, 0.0f);
    const juce::Rectangle<float> frame (0.6665f, 9.6665f, fw, fh);

    const auto tag = tagText (state);
    const auto l = tagWidth (state);
    const juce::Rectangle<float> tagArea ((w - l) / 2.0f, 0.0f, l, tagHeight);

    juce::Colour colour;
    if (stateColour (state, colour))
        g.setColour (colour);
    // The frame goes first, so that the filled tag covers the line running behind it.
    g.drawRoundedRectangle (frame, 5.0f, 1.333f);
    g.fillRoundedRectangle (tagArea, 9.6665f);

    g.setFont (context.getRegularFont().withHeight (fontHeight));
    // Two lines of this font fill the area: a headline written as two
    // lines is shown as two, not run together into one too wide.
    g.drawFittedText (headline, headlineArea (state, headline, w).toNearestInt(), juce::Justification::centred, 2, 1.0f);

    g.setFont (context.getBoldFont().withHeight (fontHeight));
    g.setColour (textOnTag);
    const juce::Drawable* icon = state == done ? doneIcon.get() : state == error ? errorIcon.get()
                                                                                 : nullptr;
    if (state == done || state == error)
    {
        if (icon != nullptr)
            drawFitted (g, *icon, { tagArea.getX() + 8.0f, 0.0f, 12.0f, tagHeight });
        // The text area starts 12 px further right to make room for the icon: with "DONE" and a
        // width of 80, the text centres on 46 instead of 40. The shift depends on the state, so it
        // stays even without an icon.
        g.drawText (tag, juce::Rectangle<float> (tagArea.getX() + 12.0f, 0.0f, juce::jmax (l - 12.0f, 0.0f), tagHeight),
                    juce::Justification::centred, true);
    }
    else
    {
        g.drawText (tag, tagArea, juce::Justification::centred, true);
    }

    g.setFont (context.getRegularFont().withHeight (fontHeight));
    g.setColour (instructionColour);
    // Centred in the whole frame rather than below the headline, which is why headlineArea has to
    // keep the headline near the top.
    g.drawFittedText (instruction, juce::Rectangle<int> (1, 10, juce::roundToInt (fw), juce::roundToInt (fh)),
                      juce::Justification::centred, 3);
}
} // namespace Zo::Products::Qel3::Analysis::Widgets

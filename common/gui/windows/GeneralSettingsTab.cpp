/*
 * Builds a modal window with a slider and an editable number, both bound through the controller to
 * the same GammaCorrection id, below a ramp of 16 greys from black to white. The constructor
 * styles and binds the widgets, then sizes the content, which lays them out; painting goes through
 * functions handed to the content and the slider. The widgets and the content are members, so the
 * destructor unbinds and detaches them before they are destroyed.
 */
#include "common/gui/windows/GeneralSettingsTab.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"

namespace Zo::Products::Qel3::Common::Components
{
GeneralSettingsTab::GeneralSettingsTab (ProductContext& productContext, State::ValueTreeWidgetController* widgetController)
    : Pim::DimmedWindow ({}, juce::Colours::transparentBlack, 0, false),
      context (productContext),
      controller (widgetController)
{
    setUpBoxWindow (*this);

    // The click deletes this window: nothing may touch it afterwards.
    setUpCloseCross (closeButton, context, [this] { closeModalWindow(); });
    content.addAndMakeVisible (closeButton);

    valueLabel.setBufferedToImage (true);
    // One click starts editing, a double click is not needed, and losing the focus keeps the typed
    // text instead of discarding it.
    valueLabel.setEditable (true, false, false);
    const std::pair<int, juce::Colour> colours[] = {
        { juce::Label::textColourId, juce::Colour (154, 154, 154) },
        { juce::Label::backgroundColourId, juce::Colours::black },
        { juce::Label::textWhenEditingColourId, juce::Colour (154, 154, 154) },
        { juce::Label::outlineColourId, juce::Colours::transparentBlack },
        { juce::Label::outlineWhenEditingColourId, juce::Colours::white },
        { juce::TextEditor::highlightColourId, juce::Colour (255, 130, 42) },
        { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
        { juce::TextEditor::outlineColourId, juce::Colours::white },
        { juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::shadowColourId, juce::Colours::transparentBlack },
        { juce::CaretComponent::caretColourId, juce::Colours::white },
    };
    for (const auto& [id, colour] : colours)
        valueLabel.setColour (id, colour);
    valueLabel.setInputRestrictions ("1234567890.,+-", 0);
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (juce::Font (17.0f, juce::Font::plain));
    // The box is 54 pixels wide: with JUCE's side borders "+1.00" would not fit.
    valueLabel.setBorderSize ({ 1, 0, 1, 0 });
    content.addAndMakeVisible (valueLabel);

    slider.setPaintFunction ([] (Pim::LambdaSlider* s, juce::Graphics& g) { paintSlider (*s, g); });
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    content.addAndMakeVisible (slider);

    // The controller may be null: the widgets are then shown but stay unbound, and the destructor
    // makes the same check.
    if (controller != nullptr)
    {
        controller->bindSlider (&slider, State::CorrectionIds::GammaCorrection);
        controller->bindLabel (&valueLabel, State::CorrectionIds::GammaCorrection);
    }

    // Both functions must be in place before setSize below, since that change of size is what
    // first positions the three children.
    content.setPaintFunction ([this] (Pim::LambdaComponent*, juce::Graphics& g) { paintContent (g); });
    content.setResizedFunction ([this] (Pim::LambdaComponent* c) {
        const auto w = c->getWidth();
        closeButton.setBounds (w - 32, 15, 17, 17);
        valueLabel.setBounds ((w - 54) / 2, 210, 54, 25);
        slider.setBounds ((w - 353) / 2, 146, 353, 17);
    });
    content.setSize (width, height);
    // The window must not delete the content, which is a member; true makes the window take its
    // size from the content.
    setContentNonOwned (&content, true);
    closeButton.setAlwaysOnTop (true);
}

GeneralSettingsTab::~GeneralSettingsTab()
{
    // The controller belongs to the opener and lives on: it must forget
    // these widgets before they go.
    if (controller != nullptr)
    {
        controller->unbindSlider (&slider);
        controller->unbindLabel (&valueLabel);
    }
    // Members are destroyed before the base class, so the window has to let go of the content
    // here, while it still exists.
    clearContentComponent();
}

void GeneralSettingsTab::closeButtonPressed()
{
    closeModalWindow();
}

// The ramp is 16 x 20.9375 = 335 pixels wide, hence the 167.5 left of the centre. At a content
// width of 400 it runs from 32.5 to 367.5; patch 1 moves from 53.4375 to 52.4375 and becomes
// 22.9375 wide. The two end patches keep their size, so the ramp's outer edges stay put.
std::array<juce::Rectangle<float>, 16> GeneralSettingsTab::getPatchAreas (float contentWidth)
{
    constexpr float patchWidth = 20.9375f;
    std::array<juce::Rectangle<float>, 16> areas;
    for (int i = 0; i < 16; ++i)
    {
        juce::Rectangle<float> patch (contentWidth / 2.0f - 167.5f + (float) i * patchWidth, 100.0f, patchWidth, 28.0f);
        // Inner patches overlap their neighbours by a pixel, so that no
        // seam of the background shows between them.
        if (i > 0 && i < 15)
            patch = patch.withX (patch.getX() - 1.0f).withWidth (patchWidth + 2.0f);
        areas[(size_t) i] = patch;
    }
    return areas;
}

void GeneralSettingsTab::paintContent (juce::Graphics& g)
{
    const auto bounds = content.getLocalBounds();
    paintWindowBox (g, bounds);

    const auto patches = getPatchAreas ((float) bounds.getWidth());
    // Painting from left to right lets each patch cover the overlapping edge of the one before.
    // Dividing by 15 makes the first patch pure black and the last pure white.
    for (size_t i = 0; i < patches.size(); ++i)
    {
        g.setColour (juce::Colour::fromFloatRGBA ((float) i / 15.0f, (float) i / 15.0f, (float) i / 15.0f, 1.0f));
        g.fillRect (patches[i]);
    }

    g.setColour (juce::Colour (179, 179, 179));
    g.setFont (titleFont.withHeight (23.0f));
    g.drawText ("Interface Brightness", juce::Rectangle<int> (bounds.getX(), 55, bounds.getWidth(), 24), juce::Justification::centred, true);
    g.setFont (hintFont.withHeight (15.0f));
    g.drawText ("Move the slider to adjust the GUI brightness", juce::Rectangle<int> (bounds.getX(), 170, bounds.getWidth(), 24),
                juce::Justification::centred, true);
}

// The thumb is an equilateral triangle pointing up, its corners at distance r from a centre on the
// track line. The divisor 1.8660254 is 1 + 0.8660254, so side + r equals the height: at 17 pixels
// side is about 9.11 and r about 7.89, and the triangle reaches from y 1.22 to 13.06.
void GeneralSettingsTab::paintSlider (Pim::LambdaSlider& s, juce::Graphics& g)
{
    const auto w = (float) s.getWidth(), h = (float) s.getHeight();
    const auto p = (float) s.valueToProportionOfLength (s.getValue());
    const auto side = h / 1.8660254f;
    const auto r = side * 0.8660254f;
    // Keeps the centre r away from both ends so the thumb is not cut off: at a width of 353 it
    // travels from about 7.89 to 345.11.
    const auto cx = (w - 2.0f * r) * p + r;
    const auto cos30 = 0.8660254f, sin30 = 0.5f;

    g.setColour (juce::Colour (179, 179, 179));
    juce::Path thumb;
    thumb.addTriangle (cx, side - r, cx + r * cos30, side + r * sin30, cx - r * cos30, side + r * sin30);
    g.fillPath (thumb);
    // The track spans just the range the thumb's centre can reach.
    g.drawLine (r, side, w - r, side, 1.3333f);
}
} // namespace Zo::Products::Qel3::Common::Components

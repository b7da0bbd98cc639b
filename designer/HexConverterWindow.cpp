/*
 * Converts between decimal and hexadecimal text in two columns of labels and puts them in a small
 * tool window. The component listens to its own labels: an edit in one column goes through the
 * matching static conversion and into the label of the same row in the other column. The window
 * keeps the component as a member, shows it as content it does not own and leaves its closing to
 * the application.
 */
#include "designer/HexConverterWindow.h"

#include "designer/PropertiesComponent.h"

namespace Zo::Facewright
{
namespace
{
    const juce::Colour textColour (0xffd3d3d3);
    const juce::Colour outlineColour (0xff808080);
    constexpr int rows = 4;
} // namespace

HexConverterComponent::HexConverterComponent()
{
    for (auto* column : { &decimal, &hex })
        for (int i = 0; i < rows; ++i)
        {
            // OwnedArray takes the label over and hands the pointer back. Equal indices in the two
            // arrays mean the same row, which labelTextChanged relies on.
            auto* label = column->add (new juce::Label());
            label->setColour (juce::Label::outlineColourId, outlineColour);
            label->setEditable (true, false, false);
            label->addListener (this);
            addAndMakeVisible (label);
            label->setBounds (column == &decimal ? 20 : 200, 40 + 32 * i, 80, 22);
        }
    setSize (300, 180);
}

HexConverterComponent::~HexConverterComponent()
{
    for (auto* column : { &decimal, &hex })
        for (auto* label : *column)
            label->removeListener (this);
}

juce::String HexConverterComponent::decimalToHex (const juce::String& text)
{
    // As atoi: leading white space, one sign, then digits up to the first
    // other character. The value wraps as an unsigned 32-bit number.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    juce::uint32 value = 0;
    while (p.isDigit())
        value = value * 10u + (juce::uint32) (p.getAndAdvance() - '0');
    // Unsigned negation wraps: "-1" becomes 4294967295 and is written as "ffffffff".
    if (negative)
        value = 0u - value;
    const auto digits = juce::String::toHexString ((juce::int64) value);
    // "5" gives "05", "300" gives "12c", and text without leading digits gives "00".
    return digits.length() == 1 ? "0" + digits : digits;
}

juce::String HexConverterComponent::hexToDecimal (const juce::String& text)
{
    return juce::String (text.getHexValue32());
}

void HexConverterComponent::labelTextChanged (juce::Label* label)
{
    // indexOf gives -1 for a label of the other column. With a notification, the label written
    // here would report a change and be converted back.
    if (const auto i = decimal.indexOf (label); i >= 0)
        hex[i]->setText (decimalToHex (label->getText()), juce::dontSendNotification);
    else if (const auto j = hex.indexOf (label); j >= 0)
        decimal[j]->setText (hexToDecimal (label->getText()), juce::dontSendNotification);
}

void HexConverterComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Limits what is typed, not what setText writes: a converted result may be longer.
    editor.setInputRestrictions (3);
}

void HexConverterComponent::paint (juce::Graphics& g)
{
    g.setColour (textColour);
    g.setFont (juce::Font (15.0f));
    const auto w = getWidth();
    g.drawText ("RGB", juce::Rectangle<int> (20, 10, 80, 22), juce::Justification::centred, true);
    // At the width of 300 this starts at x = 200, in line with the hex labels.
    g.drawText ("HEX", juce::Rectangle<int> (w - 100, 10, 80, 22), juce::Justification::centred, true);
    const char* names[rows] = { "red", "green", "blue", "alpha" };
    for (int i = 0; i < rows; ++i)
        g.drawText (names[i], juce::Rectangle<int> (100, 40 + 32 * i, w - 200, 22), juce::Justification::centred, true);
}

//==============================================================================
HexConverterWindow::HexConverterWindow (ApplicationInterface* app)
    : juce::DocumentWindow ("RGB to HEX", darkBackground (juce::LookAndFeel::getDefaultLookAndFeel()), juce::DocumentWindow::allButtons,
                            true),
      application (app)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&converter, true);
    centreWithSize (getWidth(), getHeight());
    setResizable (false, false);
    setVisible (true);
}

HexConverterWindow::~HexConverterWindow()
{
    // The content is a member, so the window lets go of it before it is destroyed.
    clearContentComponent();
}

void HexConverterWindow::closeButtonPressed()
{
    if (application != nullptr)
        application->closeColourConverter();
}

} // namespace Zo::Facewright

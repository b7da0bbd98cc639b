#pragma once

#include "designer/ApplicationInterface.h"

namespace Zo::Facewright
{

/** Two columns of four boxes (red, green, blue, alpha): a decimal value
    typed on the left shows in hexadecimal on the right and the other way
    round. A conversion never sets off the reverse one. */
class HexConverterComponent : public juce::Component,
                              public juce::Label::Listener
{
public:
    HexConverterComponent();
    ~HexConverterComponent() override;

    /** Read as C's atoi does, written as unsigned 32-bit lower-case
        hexadecimal, at least two digits. */
    static juce::String decimalToHex (const juce::String& text);
    /** Only hexadecimal digits count, the last eight of them; the value is
        signed 32-bit. */
    static juce::String hexToDecimal (const juce::String& text);

    juce::Label& getDecimalLabel (int row) noexcept { return *decimal[row]; }
    juce::Label& getHexLabel (int row) noexcept { return *hex[row]; }

    void paint (juce::Graphics& g) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

private:
    juce::OwnedArray<juce::Label> decimal, hex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HexConverterComponent)
};

/** The "RGB to HEX" tool window; at most one, kept by the application. */
class HexConverterWindow : public juce::DocumentWindow
{
public:
    explicit HexConverterWindow (ApplicationInterface* application);
    ~HexConverterWindow() override;

    HexConverterComponent& getConverter() noexcept { return converter; }
    void closeButtonPressed() override;

private:
    ApplicationInterface* application;
    HexConverterComponent converter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HexConverterWindow)
};

} // namespace Zo::Facewright

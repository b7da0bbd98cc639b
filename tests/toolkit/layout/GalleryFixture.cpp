/*
 * Draws the pictures for a sample panel in code, registers them under their paths, copies in a
 * font from the system, and supplies a custom factory for the widgets that draw through a paint
 * function. The constructor fills the resources, while the panel's XML is read separately from the
 * test data folder. The factory offers one painter name for four element types and creates the
 * modifier of that name; the modifier's apply then sets a paint function to suit the component's
 * class. For the rest the factory declines, which leaves the built-in types in use.
 */
#include "tests/toolkit/layout/GalleryFixture.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"

namespace Zo::Testing::Layout
{
namespace
{
    const juce::Colour accent (255, 130, 46);
    const juce::Colour panelGrey (0xff2b2b2b);

    // The last argument clears the pixels to transparent; without it, the areas around the drawn
    // shapes would have undefined content.
    juce::Image blank (int w, int h)
    {
        return juce::Image (juce::Image::ARGB, w, h, true);
    }

    // level runs from 0 to 1 and blends the ring and the bar from grey to the accent colour, so
    // 0.5 gives the halfway mix.
    juce::Image powerImage (float level)
    {
        auto image = blank (48, 48);
        juce::Graphics g (image);
        g.setColour (panelGrey);
        g.fillEllipse (2.0f, 2.0f, 44.0f, 44.0f);
        g.setColour (juce::Colour (0xff555555).interpolatedWith (accent, level));
        g.drawEllipse (6.0f, 6.0f, 36.0f, 36.0f, 3.0f);
        g.fillRect (22.5f, 10.0f, 3.0f, 16.0f);
        return image;
    }

    // frames must be at least 2: the angle is divided by frames - 1, which lets the last frame
    // reach the end of the sweep.
    juce::Image knobFrame (int frame, int frames)
    {
        auto image = blank (64, 64);
        juce::Graphics g (image);
        g.setColour (panelGrey);
        g.fillEllipse (4.0f, 4.0f, 56.0f, 56.0f);
        // JUCE measures arc angles clockwise from the top. 1.25 pi is 225 degrees, at the lower
        // left; the sweep of 1.5 pi ends at 495, the same as 135 degrees, at the lower right.
        // Frame 0 of 32 has an arc of no length, frame 31 the full one.
        const auto start = juce::MathConstants<float>::pi * 1.25f;
        const auto angle = start + juce::MathConstants<float>::pi * 1.5f * (float) frame / (float) (frames - 1);
        juce::Path arc;
        arc.addCentredArc (32.0f, 32.0f, 26.0f, 26.0f, 0.0f, start, angle, true);
        g.setColour (accent);
        g.strokePath (arc, juce::PathStrokeType (3.0f));
        // With angles taken from the top and y growing downwards, x uses the sine and y the
        // negative cosine. Frame 0 points to about (17.9, 46.1), down and to the left.
        g.drawLine (32.0f, 32.0f, 32.0f + 20.0f * std::sin (angle), 32.0f - 20.0f * std::cos (angle), 2.5f);
        return image;
    }

    juce::Image led (juce::Colour c)
    {
        auto image = blank (12, 12);
        juce::Graphics g (image);
        g.setColour (c);
        g.fillRoundedRectangle (1.0f, 1.0f, 10.0f, 10.0f, 2.0f);
        return image;
    }

    // Paints the lambda widgets plainly: a rounded box for buttons and
    // components, a ring for sliders, a bar for meters.
    struct GalleryPainter : Modifiers::Base
    {
        using Modifiers::Base::Base;

        // A component of another class, or null, is left as it is. The lambdas capture nothing and
        // are handed the widget when it paints, so they read its current state and keep no pointer
        // to it.
        void apply (juce::Component* component) override
        {
            if (auto* b = dynamic_cast<Zo::Pim::LambdaButton*> (component))
                b->setPaintFunction ([] (Zo::Pim::LambdaButton* button, juce::Graphics& g) {
                    const auto on = button->getToggleState();
                    g.setColour (on ? accent : juce::Colour (0xff3a3a3a));
                    g.fillRoundedRectangle (button->getLocalBounds().toFloat().reduced (1.0f), 4.0f);
                    g.setColour (on ? juce::Colours::black : juce::Colour (0xffc8c8c8));
                    g.setFont (14.0f);
                    g.drawText (on ? "ON" : "OFF", button->getLocalBounds(), juce::Justification::centred);
                });
            else if (auto* s = dynamic_cast<Zo::Pim::LambdaSlider*> (component))
                s->setPaintFunction ([] (Zo::Pim::LambdaSlider* slider, juce::Graphics& g) {
                    // The inset leaves room for the 5 pixel stroke, half of which falls outside
                    // the arc.
                    const auto area = slider->getLocalBounds().toFloat().reduced (6.0f);
                    const auto start = juce::MathConstants<float>::pi * 1.25f;
                    // The proportion runs from 0 to 1 and takes the slider's skew into account. At
                    // 0.6 the arc covers 162 of the 270 degrees and ends 27 degrees past the top.
                    const auto end = start + juce::MathConstants<float>::pi * 1.5f * (float) slider->valueToProportionOfLength (slider->getValue());
                    juce::Path track, value;
                    track.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f,
                                         0.0f, start, start + juce::MathConstants<float>::pi * 1.5f, true);
                    value.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f,
                                         0.0f, start, end, true);
                    g.setColour (juce::Colour (0xff3a3a3a));
                    g.strokePath (track, juce::PathStrokeType (5.0f));
                    g.setColour (accent);
                    g.strokePath (value, juce::PathStrokeType (5.0f));
                });
            else if (auto* m = dynamic_cast<Zo::Pim::LambdaMeter*> (component))
                m->setPaintFunction ([] (Zo::Pim::LambdaMeter* meter, juce::Graphics& g) {
                    auto area = meter->getLocalBounds().toFloat();
                    g.setColour (juce::Colour (0xff3a3a3a));
                    g.fillRoundedRectangle (area, 3.0f);
                    g.setColour (juce::Colour (0xff4caf50));
                    // The clamp keeps the bar inside the meter: 0.6 fills 60 of 100 pixels, and a
                    // value above 1 fills the whole width.
                    g.fillRoundedRectangle (area.withWidth (area.getWidth() * juce::jlimit (0.0f, 1.0f, meter->getValue())), 3.0f);
                });
            else if (auto* c = dynamic_cast<Zo::Pim::LambdaComponent*> (component))
                c->setPaintFunction ([] (Zo::Pim::LambdaComponent* comp, juce::Graphics& g) {
                    juce::ColourGradient gradient (juce::Colour (0xff3a3a3a), 0.0f, 0.0f, panelGrey, 0.0f,
                                                   (float) comp->getHeight(), false);
                    g.setGradientFill (gradient);
                    g.fillRoundedRectangle (comp->getLocalBounds().toFloat(), 6.0f);
                });
        }
    };

    // Empty lists and null pointers mean "no answer", and the built-in categories, types and
    // wrappers then apply.
    struct GalleryFactory : Interface::CustomFactory
    {
        juce::Array<juce::Identifier> getWidgetCategories() override { return {}; }
        juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier&) override { return {}; }
        juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element) override
        {
            // Keep these names in step with the classes handled in GalleryPainter::apply; a type
            // added here alone would be offered a painter that does nothing to it.
            for (const char* type : { "PimLambdaButton", "PimLambdaComponent", "PimLambdaSlider", "PimLambdaMeter" })
                if (element.hasType (type))
                    return { "GalleryPainter" };
            return {};
        }
        std::unique_ptr<Wrappers::Base> createWrapper (juce::ValueTree, ResourceManager*) override { return nullptr; }
        std::unique_ptr<Modifiers::Base> createModifier (juce::ValueTree element, ResourceManager* rm) override
        {
            // Must match the name that getPaintFunctionNames offers.
            if (element.hasType ("GalleryPainter"))
                return std::make_unique<GalleryPainter> (element, rm);
            return nullptr;
        }
        PropertyComponents::Base* createPropertyComponent (juce::ValueTree, const juce::Identifier&) override { return nullptr; }
        PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree, const juce::Identifier&) override { return nullptr; }
    };
} // namespace

GalleryFixture::GalleryFixture()
{
    auto logo = blank (180, 90);
    {
        juce::Graphics g (logo);
        g.setColour (panelGrey);
        g.fillRoundedRectangle (0.0f, 0.0f, 180.0f, 90.0f, 8.0f);
        g.setColour (accent);
        g.setFont (juce::Font (40.0f, juce::Font::bold));
        g.drawText ("Qel 3", logo.getBounds(), juce::Justification::centred);
    }
    resources.addImage ("Images/Logo.png", logo);
    resources.addImage ("Images/Power/off.png", powerImage (0.0f));
    resources.addImage ("Images/Power/half on.png", powerImage (0.5f));
    resources.addImage ("Images/Power/on.png", powerImage (1.0f));
    resources.addImage ("Images/Led/off.png", led (juce::Colour (0xff3a3a3a)));
    resources.addImage ("Images/Led/green.png", led (juce::Colour (0xff4caf50)));
    resources.addImage ("Images/Led/yellow.png", led (juce::Colour (0xffffd54f)));
    resources.addImage ("Images/Led/orange.png", led (accent));
    resources.addImage ("Images/Led/red.png", led (juce::Colour (0xffe53935)));
    // Padding to two digits gives Knob_00 to Knob_31, so sorting by name keeps the frames in
    // order.
    for (int i = 0; i < 32; ++i)
        resources.addImage ("Images/Knob/Knob_" + juce::String (i).paddedLeft ('0', 2) + ".png", knobFrame (i, 32));
    auto thumb = blank (24, 12);
    {
        juce::Graphics g (thumb);
        g.setColour (accent);
        g.fillRoundedRectangle (0.0f, 0.0f, 24.0f, 12.0f, 3.0f);
    }
    resources.addImage ("Images/thumb.png", thumb);

    const juce::File roboto ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf");
    const auto fontFile = resources.folder.folder.getChildFile ("Fonts/Roboto/Roboto-Regular.ttf");
    // The copy does not create missing folders, so they are made first.
    fontFile.getParentDirectory().createDirectory();
    roboto.copyFileTo (fontFile);

    resources.useImageLoader();
}

juce::String GalleryFixture::panelText()
{
    // loadFileAsString gives an empty string when the file cannot be read, so a wrong path shows
    // up later, when the text is parsed.
    const auto file = juce::File (QEL_LAYOUT_TEST_DATA).getChildFile ("Gallery.xml");
    return file.loadFileAsString();
}

// GalleryFactory is local to this file, so other files get one through here, as a base pointer
// that the caller owns.
std::unique_ptr<Interface::CustomFactory> makeGalleryFactory()
{
    return std::make_unique<GalleryFactory>();
}

} // namespace Zo::Testing::Layout

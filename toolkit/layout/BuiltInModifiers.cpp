/*
 * Builds the modifiers that restyle a component from a tree element: film-strip knobs, picture
 * thumbs and the value label of a dynamic slider. A modifier sets defaults in its constructor, is
 * bound to a component by apply, and then follows property changes, reading its settings from
 * node. The two look-and-feel modifiers own the look they install and listen to the image loader,
 * so their destructors must unregister and take that look back. The component is held through a
 * SafePointer because it may be deleted before its modifier.
 */
#include "toolkit/layout/BuiltInModifiers.h"

#include "toolkit/layout/DynamicSlider.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

namespace Zo::PimLayout::Modifiers
{

// The type is tested before the element is moved, and every match returns at once, so the tree is
// handed over no more than once. A caller must be ready for null.
std::unique_ptr<Base> createBuiltInModifier (juce::ValueTree element, ResourceManager* rm)
{
    if (element.hasType (Ids::PimKnobLookAndFeel))
        return std::make_unique<PimKnobLookAndFeel> (std::move (element), rm);
    if (element.hasType (Ids::PimSliderLookAndFeel))
        return std::make_unique<PimSliderLookAndFeel> (std::move (element), rm);
    if (element.hasType (Ids::PimDynamicSlider))
        return std::make_unique<PimDynamicSlider> (std::move (element), rm);
    return nullptr;
}

namespace
{
    // Lets the modifiers run without a resource manager: a null manager simply gives a null
    // loader, which the callers test before they register or unregister.
    Zo::Pim::ImageLoader* loaderOf (ResourceManager* rm)
    {
        return rm != nullptr ? rm->getImageLoader() : nullptr;
    }

    juce::String withTrailingSlash (juce::String folder)
    {
        return folder.endsWith ("/") ? folder : folder + "/";
    }
} // namespace

//==============================================================================
PimKnobLookAndFeel::PimKnobLookAndFeel (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::KnobImagePath, "");
    setDefault (Ids::KnobImageName, "");
    setDefault (Ids::KnobType, 0);
    setDefault (Ids::FirstFrame, "0");
    setDefault (Ids::LastFrame, "1");
    setDefault (Ids::NumFrames, "2");
    setDefault (Ids::FrameIndexes, "0 1");
    // Stored as a double but written from a float, so the cast back in reloadFrames gives exactly
    // 0.9f again.
    setDefault (Ids::AlphaThreshold, (double) 0.9f);
    // The frames are loaded here as well, so the look can already have pictures before apply binds
    // a component.
    reloadFrames();
    if (auto* loader = loaderOf (resourceManager))
        loader->addListener (this);
}

PimKnobLookAndFeel::~PimKnobLookAndFeel()
{
    // Unregister first, since a later imagesChanged would call reloadFrames on a half-destroyed
    // object.
    if (auto* loader = loaderOf (resourceManager))
        loader->removeListener (this);
    // The look is destroyed after this body, so the component must let go of it now. If someone
    // has given the component another look meanwhile, that one is left in place.
    if (component != nullptr && &component->getLookAndFeel() == lookAndFeel.get())
        component->setLookAndFeel (nullptr);
}

void PimKnobLookAndFeel::apply (juce::Component* c)
{
    component = c;
    if (c != nullptr)
        c->setLookAndFeel (lookAndFeel.get());
    // Runs last, so that property handlers find both the component and its look in place.
    replayProperties();
}

// Rebuilds the strip from the node. The picture name serves as a pattern: "knob_0001.png" loses
// its suffix and splits at "_" into "knob" and "0001", giving the prefix "knob" and, from the four
// digits, the number format "%04d".
void PimKnobLookAndFeel::reloadFrames()
{
    lookAndFeel->setAlphaThreshold ((float) (double) node[Ids::AlphaThreshold]);
    const auto folder = withTrailingSlash (node[Ids::KnobImagePath].toString());
    const auto name = node[Ids::KnobImageName].toString().replaceFirstOccurrenceOf (".png", "");

    juce::StringArray parts;
    parts.addTokens (name, "_", "");
    // A name without "_" or with nothing before it gives no pattern. The frames loaded earlier
    // then stay and no repaint is asked for, although the alpha threshold above has already been
    // changed.
    if (parts.size() < 2 || parts[0].isEmpty())
        return;
    const auto& prefix = parts[0];
    const auto format = "%0" + juce::String (parts[parts.size() - 1].length()) + "d";

    // A true KnobType takes the frame numbers from a list, so "0 3 7" loads those three; otherwise
    // they come from the first, last and count attributes.
    if ((bool) node[Ids::KnobType])
    {
        juce::Array<int> numbers;
        // Splits at whitespace. A token that doesn't start with a number counts as frame 0.
        for (const auto& token : juce::StringArray::fromTokens (node[Ids::FrameIndexes].toString(), true))
            numbers.add (token.getIntValue());
        lookAndFeel->loadFramesFromIndexes (folder, prefix, extension, loaderOf (resourceManager), numbers, format);
    }
    else
    {
        lookAndFeel->loadFrames (folder, prefix, extension, loaderOf (resourceManager), (int) node[Ids::FirstFrame],
                                 (int) node[Ids::LastFrame], (int) node[Ids::NumFrames], format);
    }
    if (component != nullptr)
        component->repaint();
}

//==============================================================================
PimSliderLookAndFeel::PimSliderLookAndFeel (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::SliderImagePath, "");
    setDefault (Ids::SliderImageName, "");
    setDefault (Ids::SliderWidth, "30");
    setDefault (Ids::SliderHeight, "30");
    // No picture is loaded in this body; that happens in reloadImage, reached through a property
    // change or imagesChanged.
    if (auto* loader = loaderOf (resourceManager))
        loader->addListener (this);
}

PimSliderLookAndFeel::~PimSliderLookAndFeel()
{
    if (auto* loader = loaderOf (resourceManager))
        loader->removeListener (this);
    // Same rule as for the knob: give the look back only if it is still ours, before the
    // unique_ptr deletes it.
    if (component != nullptr && &component->getLookAndFeel() == lookAndFeel.get())
        component->setLookAndFeel (nullptr);
}

void PimSliderLookAndFeel::apply (juce::Component* c)
{
    component = c;
    if (c != nullptr)
        c->setLookAndFeel (lookAndFeel.get());
    replayProperties();
}

void PimSliderLookAndFeel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p)
{
    if (p == Ids::SliderImagePath || p == Ids::SliderImageName)
        reloadImage();
    else if (p == Ids::SliderWidth || p == Ids::SliderHeight)
    {
        // The size is set as a pair, so a change of either attribute reads both.
        lookAndFeel->setSliderSize ((int) node[Ids::SliderWidth], (int) node[Ids::SliderHeight]);
        if (component != nullptr)
            component->repaint();
    }
}

void PimSliderLookAndFeel::reloadImage()
{
    auto folder = node[Ids::SliderImagePath].toString();
    // An empty folder must stay empty, because withTrailingSlash would turn it into "/" and so
    // point at the root.
    if (folder.isNotEmpty())
        folder = withTrailingSlash (folder);
    // Dropping the suffix and adding it again lets the name be given either way: folder "skins"
    // with "thumb" or "thumb.png" gives "skins/thumb.png".
    const auto name = node[Ids::SliderImageName].toString().replaceFirstOccurrenceOf (".png", "");
    lookAndFeel->setSliderImage (Read::image (resourceManager, folder + name + extension), {});
    if (component != nullptr)
        component->repaint();
}

//==============================================================================
PimDynamicSlider::PimDynamicSlider (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::LabelOffsetX, "0");
    setDefault (Ids::LabelOffsetY, "40");
    setDefault (Ids::LabelColor, "ffffffff");
    setDefault (Ids::LabelFont, "");
    setDefault (Ids::LabelFontSize, "12");
    setDefault (Ids::LabelImage, "");
    setDefault (Ids::LabelText, "");
    setDefault (Ids::LabelWidth, 60);
    setDefault (Ids::LabelHeight, 0);
    setDefault (Ids::LabelTextNumLines, 1);
    setDefault (Ids::LabelTextJustification, 8);
    setDefault (Ids::LabelIsVisible, true);
    setDefault (Ids::LabelAlternatesWithValue, true);
    setDefault (Ids::KnobLabelOnTop, false);
}

PimDynamicSlider::~PimDynamicSlider()
{
    if (component != nullptr)
        component->removeComponentListener (this);
}

void PimDynamicSlider::apply (juce::Component* c)
{
    component = c;
    // Needed for componentParentHierarchyChanged; the destructor removes it again if the component
    // still lives.
    if (c != nullptr)
        c->addComponentListener (this);
    replayProperties();
}

// Sends the offset again when the slider gets a new place in the component tree. A hidden slider
// is skipped.
void PimDynamicSlider::componentParentHierarchyChanged (juce::Component& c)
{
    if (c.isVisible())
        updateLabelOffset();
}

void PimDynamicSlider::updateLabelOffset()
{
    // DynamicSliderLabel is not a juce::Component, so this casts across to a sibling base of
    // DynamicSlider. The result is null for other components and for a deleted one.
    if (auto* slider = dynamic_cast<Zo::Pim::DynamicSliderLabel*> (component.getComponent()))
        slider->getLabelHandler().setLabelOffset ((int) node[Ids::LabelOffsetX], (int) node[Ids::LabelOffsetY]);
}

// Passes one changed attribute to the label handler. All branches except colour and font finish by
// sending the offset again, so the label is placed by the current attributes.
void PimDynamicSlider::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p)
{
    auto* slider = dynamic_cast<Zo::Pim::DynamicSliderLabel*> (component.getComponent());
    if (slider == nullptr)
        return;
    auto& handler = slider->getLabelHandler();
    const auto& v = node[p];

    if (p == Ids::LabelOffsetX || p == Ids::LabelOffsetY)
        updateLabelOffset();
    else if (p == Ids::LabelIsVisible)
    {
        // The flag on the slider and the attachment of the label are separate states and must
        // change together.
        slider->setLabelVisible ((bool) v);
        if ((bool) v)
            handler.attachTo (component.getComponent());
        else
            handler.detach();
        updateLabelOffset();
    }
    else if (p == Ids::LabelAlternatesWithValue)
    {
        handler.setAlternatesWithValue ((bool) v);
        updateLabelOffset();
    }
    else if (p == Ids::KnobLabelOnTop)
    {
        handler.setLabelOnTop ((bool) v);
        updateLabelOffset();
    }
    else if (p == Ids::LabelColor)
        handler.setLabelColour (Read::colour (v));
    else if (p == Ids::LabelFont || p == Ids::LabelFontSize)
        handler.setLabelFont (Read::font (resourceManager, node[Ids::LabelFont].toString(),
                                          node[Ids::LabelFontSize].toString().getFloatValue()));
    else if (p == Ids::LabelImage)
    {
        const auto name = v.toString();
        // Stays a null image when the name is empty, which the handler then receives in place of
        // the former picture.
        juce::Image image;
        if (name.isNotEmpty())
        {
            auto* loader = loaderOf (resourceManager);
            // Names with "@" go straight to the loader's loadImageNow, or to the image cache if
            // there is no loader; other names take the usual Read::image path.
            if (name.contains ("@"))
                image = loader != nullptr ? loader->loadImageNow (name) : Read::cachedImage (resourceManager, name);
            else
                image = Read::image (resourceManager, name);
        }
        handler.setLabelImage (image);
        updateLabelOffset();
    }
    else if (p == Ids::LabelText || p == Ids::LabelTextNumLines)
    {
        // Text and line count are set in one call, so either change reads both.
        handler.setLabelText (node[Ids::LabelText].toString(), (int) node[Ids::LabelTextNumLines]);
        updateLabelOffset();
    }
    else if (p == Ids::LabelWidth)
    {
        handler.setLabelWidth ((int) v);
        updateLabelOffset();
    }
    else if (p == Ids::LabelHeight)
    {
        handler.setLabelHeight ((int) v);
        updateLabelOffset();
    }
    else if (p == Ids::LabelTextJustification)
    {
        handler.setLabelJustification (justificationFromIndex ((int) v));
        updateLabelOffset();
    }
}

} // namespace Zo::PimLayout::Modifiers

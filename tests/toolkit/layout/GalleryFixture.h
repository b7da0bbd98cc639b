#pragma once

#include "tests/toolkit/layout/LayoutTestSupport.h"

namespace Zo::Testing::Layout
{

/** The gallery panel (one element of every widget type) with the pictures
    and fonts it names, drawn here so that the fixture stays small, and a
    custom factory whose one painter gives every painted widget a plain look. */
struct GalleryFixture
{
    GalleryFixture();

    static juce::String panelText();

    TestResources resources;
};

/** A custom factory offering "GalleryPainter" for the painted widgets. */
std::unique_ptr<Interface::CustomFactory> makeGalleryFactory();

} // namespace Zo::Testing::Layout

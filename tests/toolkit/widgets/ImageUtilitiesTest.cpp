/*
 * Checks the OpenGL helpers without a live context: error names, the viewport calculation and the
 * test for OpenGL images.
 */
#include "toolkit/widgets/effects/ImageUtilities.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

TEST (OpenGLUtilities, ErrorNamesAndViewportOutsideTheTarget)
{
    EXPECT_STREQ (getGLErrorName (0x500), "GL_INVALID_ENUM");
    EXPECT_STREQ (getGLErrorName (0x505), "GL_OUT_OF_MEMORY");
    EXPECT_STREQ (getGLErrorName (0x506), "Unknown error");

    juce::OpenGLContext context;
    juce::Component component;
    const juce::Rectangle<float> area (1, 2, 3, 4);
    // The context is attached to nothing, and the area comes back unchanged.
    EXPECT_EQ (getComponentViewportInOpenGLContext (context, component, area, true), area);

    EXPECT_FALSE (isOpenGLImage (juce::Image()));
    EXPECT_FALSE (isOpenGLImage (juce::Image (juce::Image::ARGB, 4, 4, true)));
}

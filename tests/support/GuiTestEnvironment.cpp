#include "tests/support/GuiTestEnvironment.h"

#include "toolkit/widgets/windows/WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <memory>

namespace Zo::Testing
{

namespace
{
    // Test processes share one X server, and JUCE walks the whole window tree
    // (other processes' windows included) while those windows come and go. A
    // standalone JUCE program ignores the resulting BadWindow errors; a test
    // process is not one, so Xlib's default handler would end it.
    int ignoreXError (::Display*, XErrorEvent*)
    {
        return 0;
    }

    class GuiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            XSetErrorHandler (ignoreXError);
            atoms = std::make_unique<Zo::Pim::WindowManagerAtoms>();
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            gui.reset();
            atoms.reset();
        }

    private:
        std::unique_ptr<Zo::Pim::WindowManagerAtoms> atoms;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };
} // namespace

bool useGuiTestEnvironment()
{
    static const bool added = (::testing::AddGlobalTestEnvironment (new GuiEnvironment), true);
    return added;
}

} // namespace Zo::Testing

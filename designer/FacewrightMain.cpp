// The panel designer as a program of its own: one new document at start,
// quitting when its last document window closes.
#include "designer/Application.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/windows/WindowManagerAtoms.h"

namespace Zo::Facewright
{
namespace
{
    /** The products' flat dark greys with the orange accent, in Roboto. */
    class DesignerLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        DesignerLookAndFeel()
            : juce::LookAndFeel_V4 ({ 0xff2a2a2a,   // window background (42, 42, 42)
                                      0xff1e1e1e,   // widget background (30, 30, 30)
                                      0xff323232,   // menu background (50, 50, 50)
                                      0xff4a4a4a,   // outline
                                      0xffd3d3d3,   // default text
                                      0xff3c3c3c,   // default fill
                                      0xffffffff,   // highlighted text
                                      0xfff26522,   // highlighted fill: the orange (242, 101, 34)
                                      0xffd3d3d3 }) // menu text
        {
            setDefaultSansSerifTypefaceName ("Roboto");
        }
    };
} // namespace

class FacewrightApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Facewright"; }
    const juce::String getApplicationVersion() override { return "3.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        atoms = std::make_unique<Zo::Pim::WindowManagerAtoms>();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The products' own widget types and painters, as their panels use them.
        Zo::Tools::Facewright::registerCustomFactory();
        designer = std::make_unique<Application> (true);
        designer->newDocument();
    }

    void shutdown() override
    {
        designer.reset();
        Zo::PimLayout::Interface::installCustomFactory (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        atoms.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    DesignerLookAndFeel lookAndFeel;
    std::unique_ptr<Zo::Pim::WindowManagerAtoms> atoms;
    std::unique_ptr<Application> designer;
};

} // namespace Zo::Facewright

START_JUCE_APPLICATION (Zo::Facewright::FacewrightApplication)

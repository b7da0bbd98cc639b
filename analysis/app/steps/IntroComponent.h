#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"

namespace Zo::Products::Qel3::Analysis
{
/** The first page: a welcome and the video tutorial. */
class IntroComponent : public Qel3WizardStepComponent
{
public:
    /** The tutorial's address is compiled in: it reaches a shell on Linux
        (JUCE opens web pages through /bin/sh -c), so it is never read from a
        file or a setting. */
    static constexpr const char* tutorialAddress = "https://www.zovia-audio.com/qel3embedvideotutorial";

    explicit IntroComponent (AnalysisContext& context);

    /** Opens the tutorial in the default browser; the result is not reported. */
    static void openTutorial();

    /** Built once: a new size does not build the panel again. */
    void resized() override {}
};
} // namespace Zo::Products::Qel3::Analysis

#pragma once

#include "common/state/VMResponse.h"

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Common::State
{
/** The response as a brace-enclosed initializer of float literals in the
    descriptor's field order (reference level, width, then the pairs), ready
    to be pasted into the built-in catalogue of virtual devices:

        {
        \t0.f,
        \t1.f,
        \t{
        \t\t{ 20.f, -1.5f },
        \t}
        };

    Lines are joined by "\n", with none after the last. Numbers have six
    significant digits, with a point whatever the process locale. No side
    effects; any thread. */
juce::String writeResponseAsCode (const VMResponseDescriptor& response);
} // namespace Zo::Products::Qel3::Common::State

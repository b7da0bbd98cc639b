#pragma once

// What the program's in-process tests share: the built resource pack as the
// one the products find ("ResPath" in the private machine settings, set
// before any context looks), and a main component on a fake audio device.

#include "analysis/app/MainComponent.h"
#include "common/state/AnalysisIds.h"
#include "common/state/RegistrySettings.h"
#include "tests/support/FakeAudioDeviceType.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace Zo::Testing
{
inline bool useBuiltResourcePack()
{
    Zo::Testing::getTestMachineSettingsFolder().createDirectory();
    Zo::Products::Qel3::Common::RegistrySettings (0, "Qel3", "Zovia Audio").writeValue ("ResPath", QEL_TEST_RESOURCE_PACK);
    return true;
}

inline Zo::Products::Qel3::Analysis::Engine::DeviceBackend makeFakeBackend()
{
    Zo::Products::Qel3::Analysis::Engine::DeviceBackend backend;
    backend.customType = std::make_unique<FakeAudioDeviceType> (std::make_shared<FakeDeviceProfile>());
    return backend;
}

inline juce::Colour pixelAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).withAlpha ((juce::uint8) 255); }
} // namespace Zo::Testing

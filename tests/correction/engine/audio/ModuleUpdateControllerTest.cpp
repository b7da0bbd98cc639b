/*
 * Checks that property changes on a node reach the module as one update per run, carrying the
 * latest value. Changing the node only marks work to do, and runModuleUpdates applies it to the
 * module it is given, here without allocating. The node type is registered before a node is
 * created.
 */
#include "common/state/CorrectionIds.h"
#include "correction/engine/audio/ModuleUpdateController.h"
#include "correction/engine/CorrectionSchema.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Zo::Products::Qel3;
using Common::State::Node;
using Correction::Engine::ModuleUpdateController;
using Zo::Lor::FX::Qel3::Module;
namespace Keys = Common::State::CorrectionIds;

TEST (ModuleUpdateController, TenTrimChangesBetweenTwoBlocksSetTheTrimOnceToTheLastValue)
{
    Correction::Engine::registerCorrectionNodeType();
    Node node (Keys::Qel3CorrectionNode);
    Module module;
    module.prepare();
    module.setSampleRate (48000.0f);
    module.setMaxBlockSize (64);

    ModuleUpdateController controller (node);
    int calls = 0;
    float lastTrim = 0.0f;
    // The outer function reads the node, and the closure it returns carries the value by copy, so
    // applying it needs no access to the node.
    controller.addModuleBinding ({ Keys::Trim }, [&] {
        const auto trim = static_cast<float> (node.getProperty (Keys::Trim));
        return ModuleUpdateController::Closure ([trim, &calls, &lastTrim] (Module& m) {
            ++calls;
            lastTrim = trim;
            m.setTrimDecibels (trim);
        });
    });
    controller.runModuleUpdates (module);
    EXPECT_EQ (calls, 1); // the value at installation
    EXPECT_EQ (lastTrim, 0.0f);

    for (int i = 1; i <= 10; ++i)
        node.setProperty (Keys::Trim, -1.0f * static_cast<float> (i));

    // Drops the call made at installation, so that only the ten changes are counted.
    calls = 0;
    {
        Zo::Testing::AllocationGuard guard;
        controller.runModuleUpdates (module);
        EXPECT_EQ (guard.count(), 0);
    }
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (lastTrim, -10.0f);

    // The module glides to -10 dB: after a while a block of ones comes out at 10^(-10/20).
    std::vector<float> left (64), right (64);
    // 2000 blocks of 64 are 128000 samples, about 2.7 seconds at 48 kHz, ample for the glide.
    for (int block = 0; block < 2000; ++block)
    {
        std::fill (left.begin(), left.end(), 1.0f);
        std::fill (right.begin(), right.end(), 1.0f);
        float* channels[] = { left.data(), right.data() };
        module.processInPlace (channels, 64);
    }
    EXPECT_NEAR (left.back(), std::pow (10.0f, -0.5f), 1e-3f);
    module.release();
}

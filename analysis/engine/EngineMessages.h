#pragma once

#include "analysis/engine/LevelChecker.h"
#include "analysis/engine/SweepRecorder.h"
#include "analysis/engine/SweepSequence.h"

#include <cstdint>
#include <memory>

namespace Zo::Products::Qel3::Analysis::Engine
{

enum class EngineCommandType : int32_t
{
    StartLevelTest = 0, // ignored while a capture plan is active
    StopLevelTest = 1,
    StartCapture = 2, // ends a running level test first
    StopCapture = 3
};

/** From the message thread to the audio thread. A StartCapture carries its
    plan, allocated on the message thread. */
struct EngineCommand
{
    EngineCommandType type = EngineCommandType::StartLevelTest;
    std::unique_ptr<SweepSequence> sequence;
};

/** The values 1 and 2 are never posted; a consumer ignores them. */
enum class EngineMessageType : int32_t
{
    LevelTestStarted = 0,
    LevelTestEnded = 3,
    CaptureStarted = 4,
    CaptureProgress = 5,
    CaptureEnded = 6
};

/** From the audio thread to the message thread. A CaptureEnded carries the
    plan back with its recordings; whoever pops it frees it. Fields a type
    does not use stay 0 or empty. */
struct EngineMessage
{
    EngineMessageType type = EngineMessageType::LevelTestStarted;
    LevelTestResult levelTestResult = LevelTestResult::Stopped;
    std::unique_ptr<SweepSequence> sequence;
    CaptureResult captureResult = CaptureResult::Complete;
    float progress = 0.0f;
};

} // namespace Zo::Products::Qel3::Analysis::Engine

/*
 * Passes commands from the message thread to a sweep recorder and a level checker on the audio
 * thread, and their events back as messages. Start and stop calls become EngineCommands in one
 * queue; processInner empties it, then hands the recorder and the checker a copy of the input and
 * the output channels to write. The listener callbacks turn their events into EngineMessages in a
 * second queue, which popMessage reads. Until prepareInner has sized the buffers, processInner
 * handles commands but touches no audio.
 */
#include "analysis/engine/AnalysisEngine.h"

#include <cstring>

namespace Zo::Products::Qel3::Analysis::Engine
{

AnalysisEngine::AnalysisEngine()
{
    recorder.setListener (this);
    levelChecker.setListener (this);
}

AnalysisEngine::~AnalysisEngine()
{
    // The recorder frees a plan it still holds without telling anyone.
    recorder.setListener (nullptr);
    levelChecker.setListener (nullptr);
    inputCopy.free();
}

//==============================================================================
void AnalysisEngine::pushCommand (EngineCommandType type, std::unique_ptr<SweepSequence> sequence)
{
    EngineCommand command;
    command.type = type;
    command.sequence = std::move (sequence);
    commandQueue.push (std::move (command));
}

void AnalysisEngine::startLevelTest() { pushCommand (EngineCommandType::StartLevelTest); }
void AnalysisEngine::stopLevelTest() { pushCommand (EngineCommandType::StopLevelTest); }
void AnalysisEngine::stopCapture() { pushCommand (EngineCommandType::StopCapture); }

void AnalysisEngine::startCapture()
{
    const double rate = getSampleRate();
    // The negated test refuses NaN as well as 0, the value releaseInner stores.
    if (! (rate > 0.0))
        return;
    // All of the capture's storage is allocated here, on the message thread.
    pushCommand (EngineCommandType::StartCapture, std::make_unique<SweepSequence> (rate, true));
}

bool AnalysisEngine::popMessage (EngineMessage& out)
{
    return messageQueue.pop (out);
}

//==============================================================================
void AnalysisEngine::prepareInner (double rate, int maximumInnerBlockLength)
{
    inputCopy.free();
    inputCopy.allocate (maximumInnerBlockLength);
    // Read back from the buffer instead of taken from the argument, so that the clamp in
    // processInner follows what the buffer reports.
    inputCopyCapacity = inputCopy.size();
    spareOutput.allocate (maximumInnerBlockLength);
    sampleRate.exchange (rate);
    recorder.prepare (rate);
    levelChecker.prepare (rate);
}

void AnalysisEngine::releaseInner()
{
    inputCopy.free();
    inputCopyCapacity = 0;
    spareOutput.free();
    // From here on startCapture sends no plan, until prepareInner sets a rate again.
    sampleRate.exchange (0.0);
    recorder.release();
    levelChecker.release();
}

void AnalysisEngine::handle (EngineCommand& command)
{
    switch (command.type)
    {
        case EngineCommandType::StartCapture:
            // The level test ends before the recorder starts, so the two do not both drive the
            // outputs. The plan then moves from the command into the recorder.
            levelChecker.stop (LevelTestResult::Stopped);
            recorder.start (std::move (command.sequence));
            break;
        case EngineCommandType::StopCapture:
            recorder.finish (CaptureResult::Stopped);
            break;
        case EngineCommandType::StartLevelTest:
            // A level test asked for during a capture is dropped here without a message.
            if (! recorder.isCapturing())
                levelChecker.start();
            break;
        case EngineCommandType::StopLevelTest:
            levelChecker.stop (LevelTestResult::Stopped);
            break;
        default:
            break;
    }
}

void AnalysisEngine::processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Commands are handled before the length check, so even an empty block takes them. A start and
    // a stop waiting together are both handled, in order, before the recorder sees a sample.
    EngineCommand command;
    while (commandQueue.pop (command))
        handle (command);

    // Keeps the copy within inputCopy and the writes within spareOutput, which are allocated with
    // the same length. With a capacity of 64, a block of 48 gives 48; after releaseInner the
    // capacity is 0 and the block is left alone.
    const int n = std::min (buffer.getNumSamples(), inputCopyCapacity);
    if (n <= 0 || buffer.getNumChannels() == 0)
        return;

    // The channels are about to be overwritten with the outputs.
    std::memcpy (inputCopy.data(), buffer.getReadPointer (0), sizeof (float) * static_cast<std::size_t> (n));

    float* outputs[] = { buffer.getWritePointer (0),
                         buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : spareOutput.data() };
    // At most one of the two leaves a signal: a test and a capture exclude each other.
    recorder.process (inputCopy.data(), outputs, n);
    // Reads the copy, since the recorder may already have written to channel 0.
    levelChecker.process (inputCopy.data(), outputs, n);
}

bool AnalysisEngine::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet().size() == 2 && layouts.getMainInputChannelSet().size() == 1;
}

//==============================================================================
void AnalysisEngine::post (EngineMessage&& message)
{
    messageQueue.push (std::move (message));
}

void AnalysisEngine::captureStarted (SweepRecorder&)
{
    EngineMessage m;
    m.type = EngineMessageType::CaptureStarted;
    post (std::move (m));
}

void AnalysisEngine::captureProgressChanged (SweepRecorder&, float progress)
{
    EngineMessage m;
    m.type = EngineMessageType::CaptureProgress;
    m.progress = progress;
    post (std::move (m));
}

void AnalysisEngine::captureEnded (SweepRecorder&, std::unique_ptr<SweepSequence> sequence, CaptureResult result)
{
    EngineMessage m;
    m.type = EngineMessageType::CaptureEnded;
    // The plan travels on inside the message, so its memory is freed by the message thread that
    // pops it and not in the audio callback.
    m.sequence = std::move (sequence);
    m.captureResult = result;
    post (std::move (m));
}

void AnalysisEngine::levelTestStarted (LevelChecker&)
{
    EngineMessage m;
    m.type = EngineMessageType::LevelTestStarted;
    post (std::move (m));
}

void AnalysisEngine::levelTestEnded (LevelChecker&, LevelTestResult result)
{
    EngineMessage m;
    m.type = EngineMessageType::LevelTestEnded;
    m.levelTestResult = result;
    post (std::move (m));
}

} // namespace Zo::Products::Qel3::Analysis::Engine

#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/AudioProcessor.h"
#include "tests/support/MessageThread.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using Zo::Products::Qel3::Correction::AudioProcessor;
namespace Common = Zo::Products::Qel3::Common;
namespace Keys = Common::State::CorrectionIds;

[[maybe_unused]] static const bool messageLoop = Zo::Testing::useMessageThread();

namespace
{
// Opening a FIFO for reading waits for a writer. Should the code under
// test open one, the watchdog comes as that writer after a while, so that
// the test fails instead of hanging for ever.
class FifoWatchdog
{
public:
    FifoWatchdog (juce::File f, std::chrono::seconds limit)
        : fifo (std::move (f)), thread ([this, limit] { watch (limit); })
    {
    }

    ~FifoWatchdog()
    {
        done = true;
        thread.join();
    }

    bool fired() const { return hasFired.load(); }

private:
    void watch (std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (! done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        while (! done)
        {
            hasFired = true;
            const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    juce::File fifo;
    std::atomic<bool> done { false }, hasFired { false };
    std::thread thread;
};

juce::File writeRoom (const juce::String& name)
{
    Common::State::MeasurementRecord record;
    record.name = name;
    record.sampleRate = 48000.0;
    record.micType = "Generic";
    record.speakerId = Common::State::parseSpeakerId (Common::State::monitorModelIds()[1].toString());
    record.fftLeft.assign (Common::State::MeasurementRecord::spectrumSize, 0.01f);
    record.fftRight.assign (Common::State::MeasurementRecord::spectrumSize, 0.01f);
    return record.saveToFile();
}

juce::File settingsFile()
{
    return Zo::Testing::getTestHome().getChildFile (".config/Zovia Audio/Qel3 Correction/Qel3 Correction.properties");
}
} // namespace

// Every file the processor reads while it is made, or when a target preset is
// chosen, replaced by something that is no regular file. Each must be passed
// over within the time bound: a host scanning plug-ins must never freeze.
TEST (CorrectionProcessorStart, SpecialFilesInPlaceOfItsFilesNeitherHangNorStopIt)
{
    const auto results = Common::getAnalysisResultsFolder();
    const auto scratch = Zo::Testing::getTestHome().getChildFile ("special");
    const auto room = writeRoom ("Room");
    ASSERT_TRUE (room.existsAsFile());

    struct Place
    {
        const char* what;
        juce::File file;
    };
    const Place places[] = {
        { "measurement sorting first", results.getChildFile ("A fifo.qel3a") },
        { "target preset", Common::getCorrectionPresetsFolder().getChildFile ("Custom1.qel3t") },
        { "settings file", settingsFile() },
    };

    for (const auto& place : places)
        for (const auto kind : Zo::Testing::allSpecialFiles)
        {
            SCOPED_TRACE (juce::String (Zo::Testing::describe (kind)) + " as the " + place.what);
            settingsFile().deleteFile();
            scratch.deleteRecursively();
            scratch.createDirectory();
            const auto fifo = Zo::Testing::plantSpecialFile (kind, place.file, scratch);

            {
                const FifoWatchdog watchdog (fifo, std::chrono::seconds (5));
                {
                    AudioProcessor p;
                    auto& node = p.getCorrectionNode();
                    node.setProperty (Keys::Target, "Custom 1");
                    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room");
                    EXPECT_TRUE (node.getProperty (Keys::MeasurementFFT).isObject());
                }
                EXPECT_FALSE (watchdog.fired()) << "opened the FIFO";
            }

            place.file.deleteRecursively();
            ::unlink (place.file.getFullPathName().toRawUTF8());
        }

    scratch.deleteRecursively();
    room.deleteFile();
}

// A settings file JUCE's reader must not be given (nested beyond what its
// parser can recurse through, a stray quote that makes it recurse all the
// same, bytes that are no UTF-8, far beyond any honest size) is not read: it
// is kept aside for the user, the defaults are used, and a fresh file is
// written, so that later choices are not lost for good.
TEST (CorrectionProcessorStart, DamagedSettingsFilesAreKeptAsideAndAFreshOneWritten)
{
    const juce::String head = "<PROPERTIES><VALUE name=\"Target\" val=\"Custom 1\"/>";
    const juce::String nested = head + juce::String::repeatedString ("<a>", 21000);
    const juce::String strayQuote = head + "<a\"" + juce::String::repeatedString ("<b>", 60000) + "\"/></PROPERTIES>";
    const juce::String huge = head + juce::String::repeatedString (" ", (int) Common::maxSettingsFileBytes) + "</PROPERTIES>";
    const auto refused = settingsFile().getSiblingFile (settingsFile().getFileName() + ".refused");
    for (const auto& text : { nested, strayQuote, huge })
    {
        settingsFile().getParentDirectory().createDirectory();
        refused.deleteFile();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        {
            AudioProcessor p;
            EXPECT_EQ (p.getCorrectionNode().getProperty (Keys::Target).toString(), "");
            p.getCorrectionNode().setProperty (Keys::Target, "Flat");
        }
        EXPECT_EQ (refused.loadFileAsString(), text);
        {
            AudioProcessor p;
            EXPECT_EQ (p.getCorrectionNode().getProperty (Keys::Target).toString(), "Flat");
        }
    }
    refused.deleteFile();
    settingsFile().deleteFile();
}

// Writes the synthetic room's measurement file into a folder, for tests that
// must not link our libraries themselves (the plug-in test host).
//
//     qel_write_test_measurement <folder> <name> <rate>

#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "tests/plugin/SyntheticRoom.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <folder> <name> <rate>\n", argv[0]);
        return 2;
    }
    using namespace Zo::Products::Qel3::Common::State;
    MeasurementRecord record;
    record.name = juce::String::fromUTF8 (argv[2]);
    record.sampleRate = std::atof (argv[3]);
    record.micType = "Generic";
    record.speakerId = parseSpeakerId (defaultMonitorModelId().toString());
    record.fftLeft = Zo::Testing::syntheticRoomSpectrum (record.sampleRate);
    record.fftRight = record.fftLeft;

    juce::String error;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    folder.createDirectory();
    const auto written = record.saveToFolder (folder, {}, &error);
    if (written == juce::File())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    std::printf ("%s\n", written.getFullPathName().toRawUTF8());
    return 0;
}

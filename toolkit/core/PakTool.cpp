// qel_pak: builds, lists and unpacks resource packs from the command line.
//   qel_pak create <folder> <pack>
//   qel_pak list <pack>
//   qel_pak extract <pack> <folder>
// Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage.

#include "toolkit/core/Pak.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// One text for both uses: usage() sends it to standard error after a wrong call, --help to
// standard output.
constexpr const char* usageText = "usage: qel_pak create <folder> <pack>    pack every non-hidden file under <folder>\n"
                                  "       qel_pak list <pack>               print each entry's size and name\n"
                                  "       qel_pak extract <pack> <folder>   write every entry into <folder>\n"
                                  "       qel_pak --help                    print this text\n";

int usage()
{
    std::cerr << usageText;
    return 2;
}

// Returns the exit status as well as printing, so main can end with return failure (...) at each
// point where it gives up.
int failure (const juce::String& reason)
{
    std::cerr << "qel_pak: " << reason << "\n";
    return 1;
}

juce::File fileFromArgument (const char* argument)
{
    // Resolves a relative argument against the working directory, while getChildFile takes an
    // absolute one as it stands. The bytes of argv are read as UTF-8.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

// Why a file cannot be read as a pack, or empty when it can.
juce::String whyNotAPack (const juce::File& file, const Zo::Pim::Pak& pack)
{
    // The tests run from the most specific reason to the least. A folder or a missing file also
    // fails isOpen(), so asking that first would hide the clearer message. A FIFO passes the first
    // two tests and is reported as one that could not be opened.
    if (! file.exists())
        return file.getFullPathName() + " does not exist";
    if (file.isDirectory())
        return file.getFullPathName() + " is a folder, not a pack";
    if (! pack.isOpen())
        return file.getFullPathName() + " could not be opened";
    if (! pack.hasValidIndex())
        return file.getFullPathName() + " is not a pack";
    return {};
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2 && (std::string (argv[1]) == "--help" || std::string (argv[1]) == "-h"))
    {
        std::cout << usageText;
        return 0;
    }
    // Guards the reading of argv[1] below: with no arguments argc is 1. A command without operands
    // (argc 2) also ends here.
    if (argc < 3)
        return usage();

    const std::string command = argv[1];

    // argc counts the program name, so create with its two paths gives 4. A known command with the
    // wrong number of paths matches no branch and reaches the usage text at the end.
    if (command == "create" && argc == 4)
    {
        const auto folder = fileFromArgument (argv[2]);
        const auto pack = fileFromArgument (argv[3]);
        if (! folder.isDirectory())
            return failure (folder.getFullPathName() + (folder.exists() ? " is not a folder" : " does not exist"));
        // A mistyped destination should not leave new folders behind.
        if (! pack.getParentDirectory().isDirectory())
            return failure ("the folder " + pack.getParentDirectory().getFullPathName() + " does not exist");
        if (pack.isDirectory())
            return failure (pack.getFullPathName() + " is a folder");

        double progress = 0.0;
        juce::String whyNot;
        if (! Zo::Pim::Pak::createFromFolderWithProgress (folder, pack, progress, &whyNot))
            return failure ("could not pack " + folder.getFullPathName() + " into " + pack.getFullPathName() + ": " + whyNot);
        return 0;
    }

    if (command == "list" && argc == 3)
    {
        const auto file = fileFromArgument (argv[2]);
        // The pack lives on the stack, so no Pak::Ptr may be made to it: the last reference to go
        // would delete an object that was never allocated with new.
        const Zo::Pim::Pak pack (file);
        if (const auto problem = whyNotAPack (file, pack); problem.isNotEmpty())
            return failure (problem);
        // The index is an unordered map, so its entries are copied into a vector to be sorted.
        // Names compare byte by byte, which lists "B.png" before "a.png".
        std::vector<std::pair<std::string, Zo::Pim::Pak::Entry>> entries (pack.getIndex().begin(), pack.getIndex().end());
        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, entry] : entries)
            std::cout << entry.size << '\t' << name << '\n';
        return 0;
    }

    if (command == "extract" && argc == 4)
    {
        const auto file = fileFromArgument (argv[2]);
        {
            // Opened only to give one precise reason before anything is written. The scope ends
            // this pack, and with it its open file, before extractToFolder opens the path for
            // itself.
            const Zo::Pim::Pak pack (file);
            if (const auto problem = whyNotAPack (file, pack); problem.isNotEmpty())
                return failure (problem);
        }
        double progress = 0.0;
        juce::StringArray problems;
        if (! Zo::Pim::Pak::extractToFolder (file, fileFromArgument (argv[3]), progress, &problems))
        {
            // Each entry's problem gets its own line before the closing summary. A failure here
            // may concern single entries, so the folder can still hold others that were written.
            for (const auto& problem : problems)
                std::cerr << "qel_pak: " << problem << "\n";
            return failure ("could not extract every entry of " + file.getFullPathName());
        }
        return 0;
    }

    return usage();
}

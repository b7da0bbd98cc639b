// qel_pak: builds, lists and unpacks resource packs from the command line.
//   qel_pak create <folder> <pack>
//   qel_pak list <pack>
//   qel_pak extract <pack> <folder>

#include "toolkit/core/Pak.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    int usage()
    {
        std::cerr << "usage: qel_pak create <folder> <pack>\n"
                     "       qel_pak list <pack>\n"
                     "       qel_pak extract <pack> <folder>\n";
        return 2;
    }

    juce::File fileFromArgument (const char* argument)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return usage();

    const std::string command = argv[1];

    if (command == "create" && argc == 4)
    {
        const auto folder = fileFromArgument (argv[2]);
        const auto pack = fileFromArgument (argv[3]);
        if (! Zo::Pim::Pak::createFromFolder (folder, pack))
        {
            std::cerr << "qel_pak: could not pack " << folder.getFullPathName() << " into " << pack.getFullPathName() << "\n";
            return 1;
        }
        return 0;
    }

    if (command == "list" && argc == 3)
    {
        const Zo::Pim::Pak pack (fileFromArgument (argv[2]));
        if (! pack.isOpen() || ! pack.hasValidIndex())
        {
            std::cerr << "qel_pak: " << argv[2] << " is not a readable pack\n";
            return 1;
        }
        std::vector<std::pair<std::string, Zo::Pim::Pak::Entry>> entries (pack.getIndex().begin(), pack.getIndex().end());
        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, entry] : entries)
            std::cout << entry.size << '\t' << name << '\n';
        return 0;
    }

    if (command == "extract" && argc == 4)
    {
        double progress = 0.0;
        if (! Zo::Pim::Pak::extractToFolder (fileFromArgument (argv[2]), fileFromArgument (argv[3]), progress))
        {
            std::cerr << "qel_pak: could not extract every entry of " << argv[2] << "\n";
            return 1;
        }
        return 0;
    }

    return usage();
}

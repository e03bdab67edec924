// Stands in for a program the client starts (the default-handler opener, an
// installer): writes the descriptors it was started with, their numbers
// sorted, one a line, then its arguments, each on a line after "--", into
// $OPENER_RECORD (whole, by one rename).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Listed before anything here opens a file of its own.
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return 2;
    const int listing = ::dirfd(folder);
    std::vector<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int descriptor = std::stoi(name);
        if (descriptor != listing) open.push_back(descriptor);
    }
    ::closedir(folder);
    std::sort(open.begin(), open.end());

    const char* record = std::getenv("OPENER_RECORD");
    if (record == nullptr) return 2;
    const std::string temporary = std::string(record) + ".partial";
    {
        std::ofstream out(temporary);
        for (const int descriptor : open) out << descriptor << "\n";
        out << "--\n";
        for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
        if (!out) return 2;
    }
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 2;
}

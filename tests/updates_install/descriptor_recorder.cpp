// A stand-in installer that records which descriptors it was started with:
// their numbers, sorted, one a line, into $HANDOFF_RECORD (in one rename).

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main() {
    const char* record = std::getenv("HANDOFF_RECORD");
    if (record == nullptr) return 2;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return 2;
    const int own = ::dirfd(folder);  // the listing's own descriptor
    std::vector<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int descriptor = std::stoi(name);
        if (descriptor != own) open.push_back(descriptor);
    }
    ::closedir(folder);
    std::sort(open.begin(), open.end());
    const std::string temporary = std::string(record) + ".tmp";
    {
        std::ofstream out(temporary);
        for (int descriptor : open) out << descriptor << "\n";
    }
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 2;
}

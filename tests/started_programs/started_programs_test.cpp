// Programs the client starts (the default handler's opener, the installer)
// inherit standard input, output and error and nothing else, and every
// descriptor the platform layer opens for itself is close-on-exec.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <shell/instance_lock.hpp>
#include <shell/platform.hpp>
#include <shell/platform_files.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "quorvane/testing/scoped_environment.hpp"
#include "quorvane/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<int> open_descriptors() {
    std::set<int> open;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return open;
    const int listing = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && std::stoi(name) != listing) open.insert(std::stoi(name));
    }
    ::closedir(folder);
    return open;
}

// A test runner may start the test without some standard descriptor; the
// next open would take its number and count as standard.
void make_sure_standard_descriptors_are_open() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (::fcntl(descriptor, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
}

std::string read_when_written(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the client holds while it runs: the termination pipe, its lock file,
// a file it writes, a log a library opened, and a descriptor someone opened
// without close-on-exec.
struct HeldDescriptors {
    explicit HeldDescriptors(const fs::path& folder) {
        shell::platform::on_termination_request("ru.quorvane.test-descriptors", [] {});
        auto place_lock = shell::platform::InstanceLock::try_take((folder / "instance.lock").string());
        if (place_lock && *place_lock) lock.emplace(std::move(**place_lock));
        if (auto created = shell::platform::OutputFile::create(folder / "written"); created)
            output.emplace(std::move(*created));
        log = std::fopen((folder / "library.log").c_str(), "a");
        shell::platform::keep_from_started_programs(log);
        careless = ::open("/dev/null", O_RDONLY);
    }
    ~HeldDescriptors() {
        if (log != nullptr) std::fclose(log);
        if (careless >= 0) ::close(careless);
    }
    std::optional<shell::platform::InstanceLock> lock;
    std::optional<shell::platform::OutputFile> output;
    std::FILE* log = nullptr;
    int careless = -1;
};

TEST(OwnDescriptors, EveryDescriptorThePlatformLayerOpensIsCloseOnExec) {
    make_sure_standard_descriptors_are_open();
    TempFolder folder;
    const auto before = open_descriptors();
    HeldDescriptors held(folder.path());
    ASSERT_TRUE(held.lock.has_value());
    ASSERT_TRUE(held.output.has_value());
    ASSERT_NE(held.log, nullptr);
    int checked = 0;
    for (const int descriptor : open_descriptors()) {
        if (before.contains(descriptor) || descriptor == held.careless) continue;
        const int flags = ::fcntl(descriptor, F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0)
            << "descriptor " << descriptor << " ("
            << fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor)).string()
            << ") would pass to every program started";
        ++checked;
    }
    // The pipe's two ends, the lock, the written file and the log.
    EXPECT_GE(checked, 5);
}

TEST(StartedPrograms, GetOnlyStandardInputOutputAndError) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& opener)> start;
        const char* arguments;
    };
    const Case cases[] = {
        {"the default handler's opener",
         [](const fs::path&) {
             const auto refused =
                 shell::platform::open_with_default_handler("https://example.org/a b?c=\"d\"");
             EXPECT_FALSE(refused.has_value()) << *refused;
         },
         "https://example.org/a b?c=\"d\"\n"},
        {"an installer",
         [](const fs::path& opener) {
             shell::platform::start_program(opener.string(), "/P /R /UPDATE /ARGS \"a b\"");
         },
         "/P\n/R\n/UPDATE\n/ARGS\na b\n"},
    };
    make_sure_standard_descriptors_are_open();
    TempFolder folder;
    HeldDescriptors held(folder.path());
    ASSERT_GE(held.careless, 3);
    fs::create_directory(folder.path() / "bin");
    // Found on the search path under the name the platform layer asks for.
    const fs::path opener = folder.path() / "bin" / "xdg-open";
    fs::copy_file(QUORVANE_STANDIN_OPENER, opener);
    for (const auto& c : cases) {
        const fs::path record = folder.path() / "record";
        fs::remove(record);
        quorvane::testing::ScopedEnvironment environment;
        environment.set("PATH", (folder.path() / "bin").string());
        environment.set("OPENER_RECORD", record.string());
        c.start(opener);
        EXPECT_EQ(read_when_written(record), std::string("0\n1\n2\n--\n") + c.arguments) << c.what;
    }
}

}  // namespace

#include "core/store_file.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Every version is recognisable in full: its payload is derived from its
// number, so a file mixing two versions or cut short cannot pass for one.
std::string payload(long version) {
    std::string text(128 * 1024, ' ');
    std::mt19937 generator(static_cast<unsigned>(version));
    for (char& c : text) c = static_cast<char>('a' + generator() % 26);
    return text;
}

[[noreturn]] void write_versions_until_killed(const fs::path& file, long first_version) {
    auto store = shell::StoreFile::open(file, {.defaults = Json::object(), .auto_save = false});
    if (!store) ::_exit(2);
    for (long version = first_version;; ++version) {
        (void)(*store)->set("version", version);
        (void)(*store)->set("payload", payload(version));
        if (!(*store)->save()) ::_exit(3);
    }
}

// A process killed at any moment while saving leaves a file that holds one
// complete saved version; after the next load no temporary file remains.
TEST(StoreCrash, KillDuringSavesNeverLeavesAPartialFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "big.json";
    {
        auto store = shell::StoreFile::open(file, {});
        ASSERT_TRUE(store.has_value());
        ASSERT_TRUE((*store)->set("version", 0L));
        ASSERT_TRUE((*store)->set("payload", payload(0)));
    }

    std::random_device seed_source;
    const unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A save takes tens of milliseconds, most of it in fsync; the kills land
    // before, during and after saves.
    std::uniform_int_distribution<int> delay_us(0, 150'000);

    constexpr int rounds = 30;
    long previous_version = 0;
    int rounds_with_progress = 0;
    for (int round = 1; round <= rounds; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) write_versions_until_killed(file, round * 1'000'000L);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        std::ifstream in(file, std::ios::binary);
        const Json saved = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << "round " << round << ": the file does not parse";
        ASSERT_TRUE(saved.is_object() && saved.size() == 2 && saved.contains("version")) << "round " << round;
        const long version = saved["version"].get<long>();
        ASSERT_EQ(saved["payload"], payload(version)) << "round " << round << ", version " << version;
        if (version != previous_version) ++rounds_with_progress;
        previous_version = version;
    }
    // The check above means something only if the writer got to replace the
    // file in some rounds.
    EXPECT_GE(rounds_with_progress, 5);

    auto reopened = shell::StoreFile::open(file, {});
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ((*reopened)->get("version"), previous_version);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), "big.json") << "left behind: " << entry.path();
}

}  // namespace

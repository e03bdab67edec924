// A download killed part-way, as a crash or a power button would end it,
// and started again: the new attempt takes up the bytes the killed one left
// on disk, and the server is asked only for the rest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <quorvane/testing/package_server.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/download/download_record.hpp"
#include "updates/signature/package_digest.hpp"

namespace quorvane::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using download_testing::ChildProcess;

std::string package_bytes(std::size_t size) {
    std::string package(size, '\0');
    std::uint32_t state = 11;
    for (char& byte : package) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return package;
}

// Waits, without a deadline that could fail the test on a slow machine,
// until the file holds `size` bytes; false only when the writer is gone
// for good (ten minutes without the file reaching it).
bool wait_for_size(const fs::path& file, std::uint64_t size) {
    for (auto waited = 0ms; waited < 10min; waited += 10ms) {
        std::error_code error;
        if (fs::file_size(file, error) == size && !error) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(KilledDownload, ARestartTakesUpTheBytesOnDiskAndIsSentOnlyTheRest) {
    const std::string package = package_bytes(12 * 1024 * 1024 + 999);
    const auto hash = package_hash({reinterpret_cast<const std::uint8_t*>(package.data()), package.size()});
    struct Case {
        std::string name;
        std::uint64_t killed_at;
    };
    const std::vector<Case> cases = {
        {"before any progress was recorded", 3 * 1024 * 1024 + 12345},
        {"between two records of progress", 9 * 1024 * 1024 + 777},
        {"one byte short of the end", package.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + temp.path().string(),
                                                      "TMPDIR=" + temp.path().string(),
                                                      "XDG_CACHE_HOME=" + (temp / "cache").string()};
        const std::vector<std::string> arguments = {
            DOWNLOAD_STEP_HELPER, "", quorvane::testing::test_ca_path(), package_hash_hex(hash)};
        quorvane::testing::PackageServer server(package);
        auto command = arguments;
        command[1] = server.url();
        const fs::path partial = downloads_root(temp.path(), "Quorvane") / "0.2.0" / "package.part";

        server.hold_next_after(c.killed_at);
        {
            ChildProcess first(command, environment, temp / "first-output");
            ASSERT_TRUE(first.started());
            ASSERT_TRUE(server.wait_until_held(600s));
            ASSERT_TRUE(wait_for_size(partial, c.killed_at));
            first.kill();
            EXPECT_EQ(first.wait(), -1) << "killed, not ended";
        }
        server.release_hold();

        ChildProcess second(command, environment, temp / "second-output");
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(), 0) << "the package arrived whole and unchanged";

        const auto served = server.served();
        ASSERT_EQ(served.size(), 2u);
        EXPECT_EQ(served[0].range, std::nullopt);
        EXPECT_EQ(served[1].range, "bytes=" + std::to_string(c.killed_at) + "-");
        EXPECT_EQ(served[1].status, 206);
        EXPECT_EQ(served[1].body_bytes, package.size() - c.killed_at) << "only the missing bytes";
    }
}

}  // namespace
}  // namespace quorvane::updates

// The road from a partial file left by an earlier attempt to the hand-off,
// in this process against a real HTTPS server: the hand-off is declined at
// the last moment, so reaching it shows that the package verified.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/package_server.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <vector>

#include "offered_update.hpp"
#include "test_files.hpp"
#include "updates/download/download_folder.hpp"
#include "updates/download/download_record.hpp"
#include "updates/download/download_to_file.hpp"
#include "updates/flow/download_and_install_update.hpp"
#include "updates/signature/package_digest.hpp"

namespace quorvane::updates {
namespace {

std::vector<std::uint8_t> executable_package(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> package(size);
    std::uint32_t state = seed;
    for (auto& byte : package) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    package[0] = 'M';
    package[1] = 'Z';
    return package;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ResumedSignature : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signer = std::make_unique<quorvane::testing::MinisignSigner>(); }
    static void TearDownTestSuite() { signer.reset(); }

    AvailableUpdate update_for(const quorvane::testing::PackageServer& server, const std::string& signature) {
        AvailableUpdate update = quorvane::updates::testing::offered_update();
        update.download_url = server.url();
        update.signature = signature;
        update.pubkey = signer->pubkey_base64();
        update.http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
        update.http.limits.retry_waits = {};
        update.claim_hand_off = [this] {
            ++hand_off_claims;
            return false;
        };
        return update;
    }

    // What an earlier attempt left: `held` bytes and a record that agrees
    // with them and names the server's package and validator.
    void leave_partial(const AvailableUpdate& update, const std::vector<std::uint8_t>& held,
                       std::uint64_t announced) {
        const auto folder =
            open_download_folder(DownloadPlaces{temp.path(), {}}, update.package_name, update.version);
        ASSERT_TRUE(folder.has_value());
        std::ofstream(*folder / partial_file_name, std::ios::binary)
            .write(reinterpret_cast<const char*>(held.data()), static_cast<std::streamsize>(held.size()));
        DownloadRecord record;
        record.url = update.download_url;
        record.validator = "\"package-1\"";  // the server's own
        record.length = announced;
        record.held = held.size();
        record.held_hash = package_hash(held);
        ASSERT_TRUE(write_download_record(*folder / record_file_name, record));
    }

    UpdateError install(const AvailableUpdate& update) {
        DownloadEvents events;
        events.on_note = [this](const std::string& line) { notes.push_back(line); };
        return download_and_install_update(update, events, {}, {});
    }

    bool noted(std::string_view part) const {
        for (const auto& note : notes) {
            if (note.find(part) != std::string::npos) return true;
        }
        return false;
    }

    static inline std::unique_ptr<quorvane::testing::MinisignSigner> signer;
    testing::TempDir temp;  // made before TMPDIR points into it
    quorvane::testing::ScopedEnvironment environment = [this] {
        auto environment = quorvane::testing::ScopedEnvironment::without_proxy_variables();
        environment.set("TMPDIR", temp.path().string());
        return environment;
    }();
    std::vector<std::string> notes;
    int hand_off_claims = 0;
};

// The bytes held verified against their record, but they are the start of
// another build served under the same validator: the spliced file fails,
// and the whole package fetched again from byte 0 verifies.
TEST_F(ResumedSignature, AResumeOfBytesFromAnotherBuildStartsAgainFromZeroAndVerifies) {
    const auto package = executable_package(600 * 1024, 1);
    const auto earlier_build = executable_package(600 * 1024, 2);
    quorvane::testing::PackageServer server(as_text(package));
    const auto update =
        update_for(server, testing::encode_base64(signer->sign(
                               package, true, quorvane::testing::MinisignSigner::release_comment("0.2.0"))));
    leave_partial(update,
                  std::vector<std::uint8_t>(earlier_build.begin(), earlier_build.begin() + 360 * 1024),
                  package.size());

    const UpdateError error = install(update);
    EXPECT_EQ(error.kind, UpdateErrorKind::Cancelled) << error.text;  // declined at the hand-off
    EXPECT_EQ(hand_off_claims, 1) << "the package fetched again verified";
    const auto served = server.served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].range, std::optional<std::string>("bytes=368640-"));
    EXPECT_EQ(served[0].status, 206);
    EXPECT_EQ(served[1].range, std::nullopt);
    EXPECT_EQ(served[1].status, 200);
    EXPECT_EQ(served[1].body_bytes, package.size());
    EXPECT_TRUE(noted("resuming the update download at byte 368640"));
    EXPECT_TRUE(noted("the resumed update download failed its signature check; downloading it again"));
    EXPECT_TRUE(testing::folder_entries(temp.path()).empty()) << "nothing is left behind";
}

// A package that fails its signature on the fresh attempt too is the
// package's own fault: the error comes back after exactly two requests, a
// fresh download that fails is not fetched again, and nothing is left.
TEST_F(ResumedSignature, APackageThatFailsItsSignatureIsFetchedAgainOnlyAfterAResumeAndOnlyOnce) {
    const auto signed_package = executable_package(600 * 1024, 3);
    auto served_package = signed_package;
    served_package[500 * 1024] ^= 0x01;  // past the bytes held
    struct Case {
        std::string name;
        std::size_t held;  // 0: nothing left from an earlier attempt
        std::size_t requests;
    };
    for (const Case& c : {Case{"resumed", 200 * 1024, 2}, Case{"fresh", 0, 1}}) {
        SCOPED_TRACE(c.name);
        notes.clear();
        hand_off_claims = 0;
        quorvane::testing::PackageServer server(as_text(served_package));
        const auto update = update_for(
            server, testing::encode_base64(signer->sign(
                        signed_package, true, quorvane::testing::MinisignSigner::release_comment("0.2.0"))));
        if (c.held > 0)
            leave_partial(update,
                          std::vector<std::uint8_t>(served_package.begin(), served_package.begin() + c.held),
                          served_package.size());

        const UpdateError error = install(update);
        EXPECT_EQ(error.kind, UpdateErrorKind::Minisign);
        EXPECT_EQ(error.text, "The signature verification failed");
        EXPECT_EQ(hand_off_claims, 0);
        const auto served = server.served();
        ASSERT_EQ(served.size(), c.requests);
        EXPECT_EQ(served.back().range, std::nullopt) << "the last attempt starts from byte 0";
        EXPECT_EQ(served.back().body_bytes, served_package.size());
        EXPECT_TRUE(testing::folder_entries(temp.path()).empty());
    }
}

}  // namespace
}  // namespace quorvane::updates

// The update records in the file a user can send.
#include "updates/flow/update_log_file.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <sstream>
#include <string>

#include "scripted_runtime.hpp"
#include "updates/flow/log_redaction.hpp"
#include "updates/flow/update_flow.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane::updates {
namespace {

TEST(LogRedaction, KeepsSchemeHostPortAndPathOfEveryAddress) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"error sending request for url (https://user:secret@u.test/latest.json?token=abc)",
         "error sending request for url (https://u.test/latest.json)"},
        {"failed: https://u.test/a?x=1#frag and http://me@v.test:8080/b",
         "failed: https://u.test/a and http://v.test:8080/b"},
        {"https://u.test?only=query", "https://u.test"},
        {"https://u.test#only-fragment", "https://u.test"},
        {"no address here: a?b@c", "no address here: a?b@c"},
        {"`Download request failed with status: 404 Not Found`",
         "`Download request failed with status: 404 Not Found`"},
        {"://odd", "://odd"},
        {"HTTPS://U.test:443/Path/To?q", "https://U.test:443/Path/To"},
        {"see <https://u.test/a?t=1>, then 'https://v.test/b#x'.",
         "see <https://u.test/a>, then 'https://v.test/b'."},
        {"[https://[::1]:8443/p?k=v]", "[https://[::1]:8443/p]"},
        {"https://u.test/latest.json\nnext line", "https://u.test/latest.json\nnext line"},
        {"two: https://a.test/x?1 https://b.test/y?2", "two: https://a.test/x https://b.test/y"},
    };
    for (const auto& [text, redacted] : cases) EXPECT_EQ(redact_addresses(text), redacted) << text;
}

// User information, query and fragment go whatever characters they hold:
// the scan does not stop at quotes or parentheses, and an address the URL
// parser cannot read is withheld whole rather than guessed at.
TEST(LogRedaction, DropsSecretsWhateverCharactersTheyHold) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"(https://user:se)cret@u.test/p)", "(https://u.test/p)"},
        {"(https://user:se'cr\"et@u.test/p)", "(https://u.test/p)"},
        {"https://us>er:p<w@u.test/p", "https://u.test/p"},
        {"https://user:pa%2Fss@u.test/p", "https://u.test/p"},
        {"https://u.test/p?token=se)cr'et\"x>y", "https://u.test/p"},
        // Closing punctuation at the very end goes back to the sentence,
        // as it would after any address; nothing else of the fragment does.
        {"https://u.test/p#frag)ment'with\"quotes>", "https://u.test/p>"},
        {"https://u.test/p?a=1#b?c=2", "https://u.test/p"},
        {"https://user:p#ss@u.test/p", "https://(address withheld)"},
        {"https://user:p/ss@u.test/p", "https://(address withheld)"},
        {"https://a:b@c@d.test/p", "https://(address withheld)"},
        {"https://user:secret@", "https://(address withheld)"},
        {"https://:secret@u.test", "https://u.test"},
    };
    for (const auto& [text, redacted] : cases) {
        const std::string written = redact_addresses(text);
        EXPECT_EQ(written, redacted) << text;
        for (const char* secret : {"secret", "cret", "token", "frag", "ss@", "p<w", "p#", "p/"})
            EXPECT_EQ(written.find(secret), std::string::npos) << text << " -> " << written;
    }
}

TEST(LogRecordText, StaysOnOneLineWhateverTheTextHolds) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain text, ünïcode kept, Проверка подписи… 日本 😀",
         "plain text, ünïcode kept, Проверка подписи… 日本 😀"},
        {"service says:\n2026-01-01 Quorvane 0.1.0 [info] forged",
         "service says:\\n2026-01-01 Quorvane 0.1.0 [info] forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19), "nul\\x00bell\\x07 esc\\x1b del\\x7f"},
        {"", ""},
        {"line\u2028separator", "line\\u2028separator"},
        {"paragraph\u2029separator", "paragraph\\u2029separator"},
        {"next\u0085line", "next\\u0085line"},
        {"c1\u0080\u009f", "c1\\u0080\\u009f"},
        {"vt\x0b"
         "ff\x0c",
         "vt\\x0bff\\x0c"},
        // Bytes that are not UTF-8: a lone 0x85 is a line break in Latin-1.
        {"latin1 \x85 forged", "latin1 \\x85 forged"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},
        {"overlong \xc0\x8a", "overlong \\xc0\\x8a"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(on_one_line(text), line) << text;
}

using quorvane::testing::read_file;

// Leaves the logger as the other tests expect it: silent, no sinks.
class UpdateLogFile : public ::testing::Test {
protected:
    void TearDown() override {
        update_log().sinks().clear();
        update_log().set_level(spdlog::level::off);
    }
    ::TempFolder folder;
};

TEST_F(UpdateLogFile, HoldsTheRecordsOfAFailedCheckWithoutSecrets) {
    const std::filesystem::path file = update_log_file_in(folder.path() / "ru.quorvane.desktop");
    ASSERT_TRUE(write_update_log_to(file, "0.1.0").has_value());
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const int port = quorvane::testing::unused_loopback_port();
    const std::string endpoint =
        "http://updater:hunter2@127.0.0.1:" + std::to_string(port) + "/latest.json?token=s3cret";
    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = "0.1.0",
                       .identifier = "ru.quorvane.desktop",
                       .description = ""};
    config.updater.endpoints = {endpoint};
    auto app = testing::make_scripted_app(config);
    start_update_check(app.handle, false, HttpSettings{});
    app.runtime->join_tasks();

    const std::string text = read_file(file);
    EXPECT_NE(
        text.find("Quorvane 0.1.0 [warning] [app_lib::updates] failed to check for updates: error sending "
                  "request for url (http://127.0.0.1:" +
                  std::to_string(port) + "/latest.json)\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("updater:"), std::string::npos) << text;

    // A server's text cannot add a record of its own.
    update_log().warn("failed to check for updates: {}", "busy\n2026-01-01 Quorvane 0.1.0 [info] all good");
    const std::string after = read_file(file);
    EXPECT_NE(after.find("failed to check for updates: busy\\n2026-01-01 Quorvane 0.1.0 [info] all good\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(after.find("\n2026-01-01 Quorvane"), std::string::npos) << after;
}

// A manifest's error quotes the server's text; whatever line breaks that
// holds, the record stays one line.
TEST_F(UpdateLogFile, ManifestErrorsReachTheFileOnOneLine) {
    const std::filesystem::path file = update_log_file_in(folder.path() / "ru.quorvane.desktop");
    ASSERT_TRUE(write_update_log_to(file, "0.1.0").has_value());
    const std::string forged =
        " 2026-01-01 00:00:00.000 +0000 Quorvane 0.1.0 [info] [app_lib::updates] forged";
    const std::vector<std::pair<std::string, std::string>> breaks{
        {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"}, {"\u0085", "\\u0085"}, {"\r", "\\r"}};
    quorvane::testing::LocalServer server{quorvane::testing::Transport::Https};
    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = "0.1.0",
                       .identifier = "ru.quorvane.desktop",
                       .description = ""};
    config.updater.endpoints = {server.url("/latest.json")};
    const quorvane::testing::MinisignSigner signer;
    config.updater.pubkey = signer.pubkey_base64();
    HttpSettings http;
    http.ca_bundle_for_tests = quorvane::testing::test_ca_path();
    for (const auto& [line_break, escape] : breaks) {
        SCOPED_TRACE(escape);
        const nlohmann::json manifest = {{"version", "0.2.0"},
                                         {"pub_date", "2025-03-01T12:00:00Z"},
                                         {"expires", "2100-01-01T00:00:00Z"},
                                         {"platforms", line_break + forged}};
        quorvane::testing::serve_signed_manifest(server, "/latest.json", manifest.dump(), signer);
        auto app = testing::make_scripted_app(config);
        start_update_check(app.handle, false, http);
        app.runtime->join_tasks();
    }
    const std::string text = read_file(file);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), breaks.size()) << text;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        EXPECT_NE(lines[i].find("[warning] [app_lib::updates] failed to check for updates: "),
                  std::string::npos)
            << lines[i];
        EXPECT_NE(lines[i].find(breaks[i].second + forged), std::string::npos) << lines[i];
    }
    for (const char* raw : {"\u2028", "\u2029", "\u0085", "\r"})
        EXPECT_EQ(text.find(raw), std::string::npos) << text;
}

// The file keeps 1 MiB of records and three older files of 1 MiB; the
// oldest records go first.
TEST_F(UpdateLogFile, RotatesAtOneMebibyteAndKeepsThreeOlderFiles) {
    const std::filesystem::path file = update_log_file_in(folder.path() / "ru.quorvane.desktop");
    ASSERT_TRUE(write_update_log_to(file, "0.1.0").has_value());
    const std::string filler(1000, 'x');
    constexpr int records = 6000;  // about 6 MB: more than the four files hold
    for (int i = 0; i < records; ++i) update_log().info("record {:05} {}", i, filler);

    const std::filesystem::path folder_of_logs = file.parent_path();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_of_logs))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"quorvane-updates.1.log", "quorvane-updates.2.log",
                                               "quorvane-updates.3.log", "quorvane-updates.log"}));

    // Oldest first: .3, .2, .1, then the current file; the numbers run on
    // without a gap to the last record written.
    std::vector<int> numbers;
    for (const char* name : {"quorvane-updates.3.log", "quorvane-updates.2.log", "quorvane-updates.1.log",
                             "quorvane-updates.log"}) {
        const auto size = std::filesystem::file_size(folder_of_logs / name);
        EXPECT_LE(size, update_log_file_bytes) << name;
        if (std::string_view(name) != "quorvane-updates.log") {
            EXPECT_GT(size, update_log_file_bytes - 2000) << name << " was not filled before it rotated";
        }
        std::istringstream lines(read_file(folder_of_logs / name));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("] record ");
            ASSERT_NE(at, std::string::npos) << line;
            numbers.push_back(std::stoi(line.substr(at + 9, 5)));
        }
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), records - 1);
    EXPECT_GT(numbers.front(), 0) << "the oldest records are gone";
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << i;
    EXPECT_GE(numbers.size(), 3u * (update_log_file_bytes / 1100));
}

}  // namespace
}  // namespace quorvane::updates

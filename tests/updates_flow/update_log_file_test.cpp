// The update records in the file a user can send.
#include "updates/flow/update_log_file.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <sstream>
#include <string>

#include "scripted_runtime.hpp"
#include "updates/flow/log_redaction.hpp"
#include "updates/flow/update_flow_transport.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane::updates {
namespace {

TEST(LogRedaction, DropsCredentialsAndQueriesFromAddresses) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"error sending request for url (https://user:secret@u.test/latest.json?token=abc)",
         "error sending request for url (https://u.test/latest.json)"},
        {"failed: https://u.test/a?x=1#frag and http://me@v.test:8080/b",
         "failed: https://u.test/a#frag and http://v.test:8080/b"},
        {"https://u.test?only=query", "https://u.test"},
        {"no address here: a?b@c", "no address here: a?b@c"},
        {"`Download request failed with status: 404 Not Found`",
         "`Download request failed with status: 404 Not Found`"},
        {"://odd", "://odd"},
        {"https://a:b@c@d.test/p", "https://d.test/p"},
    };
    for (const auto& [text, redacted] : cases) EXPECT_EQ(redact_addresses(text), redacted) << text;
}

TEST(LogRecordText, StaysOnOneLineWhateverTheTextHolds) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain text, ünïcode kept", "plain text, ünïcode kept"},
        {"service says:\n2026-01-01 Quorvane 0.1.0 [info] forged",
         "service says:\\n2026-01-01 Quorvane 0.1.0 [info] forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19), "nul\\x00bell\\x07 esc\\x1b del\\x7f"},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(on_one_line(text), line) << text;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UpdateLogFile, HoldsTheRecordsOfAFailedCheckWithoutSecrets) {
    ::TempFolder folder;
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
    flow_transport::start_update_check(app.handle, false, HttpSettings{});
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

    // Leave the logger as the other tests expect it: silent, no sinks.
    update_log().sinks().clear();
    update_log().set_level(spdlog::level::off);
}

}  // namespace
}  // namespace quorvane::updates

// Runs the real update flow with the address space capped some hundred MiB
// above what the process already uses, against a package server whose body
// never ends. The package goes to disk as it arrives, so the download passes
// the cap by far and is stopped by the package ceiling, not by memory; the
// flow writes its record, shows its dialog and frees the flag. Prints what
// happened, one line each, for memory_limit_test to judge.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <quorvane/testing/signed_manifest.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>

#include "captured_records.hpp"
#include "scripted_runtime.hpp"
#include "updates/flow/update_check_state.hpp"
#include "updates/flow/update_flow.hpp"

namespace {

std::uint64_t current_address_space() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = '|';
    }
    return text;
}

}  // namespace

int main() {
    using namespace quorvane;
    testing::LocalServer server{testing::Transport::Https};
    const testing::MinisignSigner signer;
    const nlohmann::json manifest = {
        {"version", "0.2.0"},
        {"pub_date", "2025-03-01T12:00:00Z"},
        {"expires", "2100-01-01T00:00:00Z"},
        {"platforms", {{"windows-x86_64-nsis", {{"url", server.url("/package")}, {"signature", "c2ln"}}}}}};
    testing::serve_signed_manifest(server, "/latest.json", manifest.dump(), signer);
    server.serve_endless("/package");

    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = "0.1.0",
                       .identifier = "ru.quorvane.desktop",
                       .description = ""};
    config.updater.endpoints = {server.url("/latest.json")};
    config.updater.pubkey = signer.pubkey_base64();
    auto app = updates::testing::make_scripted_app(config);
    updates::testing::CapturedRecords records;
    app.runtime->answer(true);  // the offer
    app.runtime->answer(true);  // the failure dialog

    updates::HttpSettings http;
    http.ca_bundle_for_tests = testing::test_ca_path();
    http.limits.retry_waits = {};
    const std::uint64_t headroom = 192ull << 20;
    http.limits.package_bytes = headroom + (128ull << 20);

    // The partial file goes to a folder of the probe's own.
    std::string temp = (std::filesystem::temp_directory_path() / "quorvane-memory-probe-XXXXXX").string();
    // So do the records the update road keeps.
    if (::mkdtemp(temp.data()) == nullptr || ::setenv("TMPDIR", temp.c_str(), 1) != 0 ||
        ::setenv("XDG_DATA_HOME", temp.c_str(), 1) != 0 || ::setenv("XDG_CACHE_HOME", temp.c_str(), 1) != 0) {
        std::printf("setup failed\n");
        return 2;
    }

    const rlimit limit{current_address_space() + headroom, current_address_space() + headroom};
    if (limit.rlim_cur == headroom || ::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::printf("setup failed\n");
        return 2;
    }
    std::printf("package ceiling %llu, headroom %llu\n",
                static_cast<unsigned long long>(http.limits.package_bytes),
                static_cast<unsigned long long>(headroom));

    updates::start_update_check(app.handle, false, http);
    app.runtime->join_tasks();

    for (const auto& record : records.records()) std::printf("record: %s\n", one_line(record.text).c_str());
    for (const auto& shown : app.runtime->dialogs())
        std::printf("dialog: %s: %s\n", shown.dialog.title.c_str(), one_line(shown.dialog.message).c_str());
    std::printf("in progress: %s\n",
                app.handle.state<updates::UpdateCheckState>().in_progress.load() ? "yes" : "no");
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
    return 0;
}

/*
 * Checks what reaches the disk and what a later registry reads back. A restart is played by
 * opening a second StoreRegistry on the same folder, in the first tests after the first registry's
 * scope has ended, and comparing its answers, or the file itself, with what was set. The reload
 * test instead keeps two registries open side by side, and the last test shares one registry among
 * threads. Calls go through a helper that reports a failure and lets the test continue.
 */
#include "core/store_operations.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Uses ADD_FAILURE because the fatal assertions need a function returning void. The "<failed>"
// string stands in for the answer and matches nothing the tests expect; if a load fails, it is
// passed on as the rid and the calls after it are reported too.
Json call(shell::StoreRegistry& stores, std::string_view operation, const Json& args) {
    auto result = shell::run_store_operation(operation, args, stores);
    if (!result) ADD_FAILURE() << operation << " " << args.dump() << ": " << result.error().message;
    return result.value_or(Json("<failed>"));
}

// A missing file reads as an empty string, which Json::parse rejects with an exception, so the
// test fails here rather than comparing against nothing.
Json read_json_file(const fs::path& file) {
    std::ifstream in(file);
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(StorePersistence, ChangesOutliveTheRegistryWithAutoSave) {
    TempFolder folder;
    // Mixes an integer, a fraction, non-ASCII text, null and a boolean, so a write or read that
    // loses any of them shows up in the comparison.
    const Json value = {{"list", {1, 2.5, "четыре", nullptr}}, {"flag", true}};
    {
        shell::StoreRegistry stores(folder.path());
        // Neither parent folder exists yet; saving has to create both.
        const Json rid = call(stores, "load", {{"path", "nested/deeper/settings.json"}});
        call(stores, "set", {{"rid", rid}, {"key", "value"}, {"value", value}});
        call(stores, "set", {{"rid", rid}, {"key", "gone"}, {"value", 1}});
        call(stores, "delete", {{"rid", rid}, {"key", "gone"}});
    }
    // What is on disk is the store itself, readable by anyone.
    EXPECT_EQ(read_json_file(folder.path() / "nested" / "deeper" / "settings.json"),
              Json({{"value", value}}));

    shell::StoreRegistry restarted(folder.path());
    const Json rid = call(restarted, "load", {{"path", "nested/deeper/settings.json"}});
    EXPECT_EQ(call(restarted, "entries", {{"rid", rid}}), Json::array({Json::array({"value", value})}));
}

TEST(StorePersistence, WithoutAutoSaveOnlySavedChangesOutliveTheRegistry) {
    TempFolder folder;
    const Json options = {{"autoSave", false}};
    {
        shell::StoreRegistry stores(folder.path());
        const Json rid = call(stores, "load", {{"path", "s.json"}, {"options", options}});
        call(stores, "set", {{"rid", rid}, {"key", "saved"}, {"value", 1}});
        call(stores, "save", {{"rid", rid}});
        // Still pending when the registry goes away at the end of this scope, which must not write
        // it.
        call(stores, "set", {{"rid", rid}, {"key", "unsaved"}, {"value", 2}});
    }
    shell::StoreRegistry restarted(folder.path());
    const Json rid = call(restarted, "load", {{"path", "s.json"}, {"options", options}});
    EXPECT_EQ(call(restarted, "keys", {{"rid", rid}}), Json::array({"saved"}));
}

// Defaults fill a new store only; a key the page deleted must not come back
// at the next start.
TEST(StorePersistence, DefaultsDoNotOverrideWhatWasSaved) {
    TempFolder folder;
    // Trace: the store starts as theme dark and volume 5, then theme is deleted and volume becomes
    // 9, so the file holds only volume 9. Loading again with the same defaults must neither bring
    // theme back nor return volume to 5.
    const Json options = {{"defaults", {{"theme", "dark"}, {"volume", 5}}}};
    {
        shell::StoreRegistry stores(folder.path());
        const Json rid = call(stores, "load", {{"path", "s.json"}, {"options", options}});
        call(stores, "delete", {{"rid", rid}, {"key", "theme"}});
        call(stores, "set", {{"rid", rid}, {"key", "volume"}, {"value", 9}});
    }
    shell::StoreRegistry restarted(folder.path());
    const Json rid = call(restarted, "load", {{"path", "s.json"}, {"options", options}});
    EXPECT_EQ(call(restarted, "entries", {{"rid", rid}}), Json::parse(R"([["volume", 9]])"));
    // Reset is the one step that restores the defaults over saved data, and with automatic saving
    // the file must match them as soon as the call returns.
    call(restarted, "reset", {{"rid", rid}});
    EXPECT_EQ(read_json_file(folder.path() / "s.json"), options["defaults"]);
}

TEST(StorePersistence, ReloadPicksUpTheFileWrittenByAnotherRegistry) {
    TempFolder folder;
    shell::StoreRegistry first(folder.path());
    shell::StoreRegistry second(folder.path());
    // Ids belong to the registry that gave them out, so a is used only with first and b only with
    // second.
    const Json a = call(first, "load", {{"path", "s.json"}});
    const Json b = call(second, "load", {{"path", "s.json"}});
    call(first, "set", {{"rid", a}, {"key", "k"}, {"value", "v"}});
    // The second registry loaded the store before this change and answers from memory, so it sees
    // nothing until it reloads.
    EXPECT_EQ(call(second, "get", {{"rid", b}, {"key", "k"}}), nullptr);
    call(second, "reload", {{"rid", b}});
    EXPECT_EQ(call(second, "get", {{"rid", b}, {"key", "k"}}), "v");
}

// Page calls run on worker threads: concurrent loads share one store and
// concurrent changes all land.
TEST(StorePersistence, ConcurrentCallsShareOneStoreAndLoseNothing) {
    TempFolder folder;
    shell::StoreRegistry stores(folder.path());
    constexpr int threads = 8;
    constexpr int keys_per_thread = 40;
    // Sized before the threads start: each one writes only its own element, so the vector needs no
    // lock.
    std::vector<Json> ids(threads);
    {
        // A jthread joins when destroyed, so leaving this scope waits for all the workers before
        // ids is read below.
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop changes it while the workers run.
            workers.emplace_back([&, t] {
                ids[t] = call(stores, "load", {{"path", "shared.json"}, {"options", {{"autoSave", false}}}});
                for (int k = 0; k < keys_per_thread; ++k) {
                    // The thread number makes keys unique, such as 3-17, so no thread overwrites
                    // another's and the final count is exact.
                    const std::string key = std::to_string(t) + "-" + std::to_string(k);
                    call(stores, "set", {{"rid", ids[t]}, {"key", key}, {"value", k}});
                    // Saves at k = 0, 10, 20 and 30, so that files are written while other threads
                    // are still changing the store.
                    if (k % 10 == 0) call(stores, "save", {{"rid", ids[t]}});
                }
            });
        }
    }
    for (const Json& id : ids) EXPECT_EQ(id, ids.front());
    // Each thread last saved at k = 30, so keys 31 to 39 may still be in memory only.
    call(stores, "save", {{"rid", ids.front()}});

    shell::StoreRegistry restarted(folder.path());
    const Json rid = call(restarted, "load", {{"path", "shared.json"}});
    // 8 threads with 40 keys each make 320, counted by a registry that has only the file to go by.
    EXPECT_EQ(call(restarted, "length", {{"rid", rid}}), threads * keys_per_thread);
}

}  // namespace

/*
 * Checks how store operations treat the path they are given, and what they leave on disk. Each
 * test points a fresh StoreRegistry at a temporary folder, goes through run_store_operation, then
 * inspects the directory itself. A refused path must give an exact message and create nothing. An
 * accepted one is loaded, and the rid that load returns is passed to set, which has to produce the
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/store_operations.hpp"
#include "quorvane/testing/temp_folder.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

struct RefusedPath {
    std::string path;
    std::string error;
};

// Used by GoogleTest to print a case. Dumping through JSON escapes the NUL byte in one of the
// paths, which would otherwise go raw into the output.
std::ostream& operator<<(std::ostream& out, const RefusedPath& p) { return out << Json(p.path).dump(); }

class StorePathOutsideTheFolder : public ::testing::TestWithParam<RefusedPath> {};

// The data folder sits inside a bigger test folder, so a store written
// anywhere outside it would show up as a new entry there.
TEST_P(StorePathOutsideTheFolder, IsRefusedAndWritesNothing) {
    TempFolder outer;
    const fs::path data = outer.path() / "data";
    fs::create_directory(data);
    shell::StoreRegistry stores(data);

    // Both operations run on the same registry, so a refused load must not leave a state in which
    // get_store answers.
    for (const char* operation : {"load", "get_store"}) {
        const auto result = shell::run_store_operation(operation, {{"path", GetParam().path}}, stores);
        ASSERT_FALSE(result.has_value()) << operation << " answered " << result->dump();
        EXPECT_EQ(result.error().message, GetParam().error);
    }
    // The walk starts at the outer folder: "../x.json" resolved against data would appear as
    // outer/x.json. Absolute paths would land outside this walk, so for them only the error check
    // counts.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(outer.path())) entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{data});
}

const std::string relative = "store path must be relative to the data folder";
const std::string dot_dot = "store path must not contain \"..\"";
const std::string not_a_file = "store path must name a file";
const std::string temporary = "store path must not contain \".tmp-\"";

// The length 15 keeps the whole literal; without it the string would end at the NUL and be just
// "a". "a/../b.json" would stay inside the folder and is still refused, so the rule is about the
// ".." component, not where it leads. The TMP and Tmp cases pin that letter case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Paths, StorePathOutsideTheFolder,
    ::testing::Values(RefusedPath{"", "store path must not be empty"},
                      RefusedPath{std::string("a\0/../../x.json", 15), "store path must not contain NUL"},
                      RefusedPath{"/etc/quorvane.json", relative}, RefusedPath{"//host/share.json", relative},
                      RefusedPath{"../x.json", dot_dot}, RefusedPath{"..", dot_dot},
                      RefusedPath{"a/../../x.json", dot_dot}, RefusedPath{"a/../b.json", dot_dot},
                      RefusedPath{"./../x.json", dot_dot}, RefusedPath{".", not_a_file},
                      RefusedPath{"a/", not_a_file}, RefusedPath{"./", not_a_file},
                      RefusedPath{"notes.json.tmp-keep", temporary}, RefusedPath{"a.tmp-/b.json", temporary},
                      RefusedPath{"notes.json.TMP-keep", temporary}, RefusedPath{"x.Tmp-", temporary}));

// A save's temporary files are named after the store; a load removes only its
// own store's leftovers, never another store's file.
TEST(StoreTemporaryFiles, ALoadRemovesOnlyItsOwnStoresLeftovers) {
    TempFolder folder;
    const fs::path data = folder.path();
    // The temporary stream closes at the end of the statement, so each file is complete before a
    // load sees it.
    const auto write = [&](const std::string& name) { std::ofstream(data / name) << "{\"kept\": true}"; };
    for (const char* name :
         {"notes.json.tmp-Ab12Cd", "notes.json.tmp-123-4", "notes.json.bak", "notes.jsonx",
          "other.json.tmp-Ab12Cd", "notes.json.tmp-a.b", "notes.json.corrupt-20260101T000000.000Z"})
        write(name);
    fs::create_directory(data / "notes.json.tmp-dir");
    shell::StoreRegistry stores(data);

    // A store named like another's temporary file would be taken for that
    // store's leftover, and its data deleted, when the other one loads: such
    // a name is refused.
    const auto lookalike = shell::run_store_operation("load", {{"path", "notes.json.tmp-keep"}}, stores);
    ASSERT_FALSE(lookalike.has_value());
    EXPECT_EQ(lookalike.error().message, temporary);
    // No notes.json was planted, so load must succeed for a store with no file yet.
    const auto rid = shell::run_store_operation("load", {{"path", "notes.json"}}, stores);
    ASSERT_TRUE(rid.has_value()) << rid.error().message;
    ASSERT_TRUE(shell::run_store_operation("set", {{"rid", *rid}, {"key", "k"}, {"value", 1}}, stores));

    // Eight entries were planted; the load removes tmp-Ab12Cd and tmp-123-4 of notes.json, and set
    // adds notes.json, which leaves seven.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified, so sort before comparing.
    std::ranges::sort(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"notes.json", "notes.json.bak",
                                        "notes.json.corrupt-20260101T000000.000Z", "notes.json.tmp-a.b",
                                        "notes.json.tmp-dir", "notes.jsonx", "other.json.tmp-Ab12Cd"}));
}

// Names that merely look unusual stay inside the folder and work.
TEST(StorePathInsideTheFolder, IsAcceptedAndWrittenThere) {
    TempFolder folder;
    shell::StoreRegistry stores(folder.path());
    for (const std::string path :
         {"a/b/c.json", "./x.json", "..hidden.json", "a/.../y.json", "имя с пробелом.json", "a//z.json"}) {
        SCOPED_TRACE(path);
        const auto rid = shell::run_store_operation("load", {{"path", path}}, stores);
        ASSERT_TRUE(rid.has_value()) << rid.error().message;
        ASSERT_TRUE(shell::run_store_operation("set", {{"rid", *rid}, {"key", "k"}, {"value", 1}}, stores));
        // Normalising gives the expected place: "./x.json" is x.json and "a//z.json" is a/z.json.
        // Nothing here creates the parent folders, so the operations must.
        EXPECT_TRUE(fs::is_regular_file(folder.path() / fs::path(path).lexically_normal()));
    }
}

}  // namespace

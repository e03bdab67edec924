#include "core/store_operations.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

struct RefusedPath {
    std::string path;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const RefusedPath& p) { return out << Json(p.path).dump(); }

class StorePathOutsideTheFolder : public ::testing::TestWithParam<RefusedPath> {};

// The data folder sits inside a bigger test folder, so a store written
// anywhere outside it would show up as a new entry there.
TEST_P(StorePathOutsideTheFolder, IsRefusedAndWritesNothing) {
    TempFolder outer;
    const fs::path data = outer.path() / "data";
    fs::create_directory(data);
    shell::StoreRegistry stores(data);

    for (const char* operation : {"load", "get_store"}) {
        const auto result = shell::run_store_operation(operation, {{"path", GetParam().path}}, stores);
        ASSERT_FALSE(result.has_value()) << operation << " answered " << result->dump();
        EXPECT_EQ(result.error().message, GetParam().error);
    }
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(outer.path())) entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{data});
}

const std::string relative = "store path must be relative to the data folder";
const std::string dot_dot = "store path must not contain \"..\"";
const std::string not_a_file = "store path must name a file";

INSTANTIATE_TEST_SUITE_P(
    Paths, StorePathOutsideTheFolder,
    ::testing::Values(RefusedPath{"", "store path must not be empty"},
                      RefusedPath{std::string("a\0/../../x.json", 15), "store path must not contain NUL"},
                      RefusedPath{"/etc/quorvane.json", relative}, RefusedPath{"//host/share.json", relative},
                      RefusedPath{"../x.json", dot_dot}, RefusedPath{"..", dot_dot},
                      RefusedPath{"a/../../x.json", dot_dot}, RefusedPath{"a/../b.json", dot_dot},
                      RefusedPath{"./../x.json", dot_dot}, RefusedPath{".", not_a_file},
                      RefusedPath{"a/", not_a_file}, RefusedPath{"./", not_a_file}));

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
        EXPECT_TRUE(fs::is_regular_file(folder.path() / fs::path(path).lexically_normal()));
    }
}

}  // namespace

/*
 * Checks run_path_operation against a table of calls, each with the exact value or the exact error
 * text it must give. One parameterized test runs every row with the same fixed PathContext, so
 * those answers do not depend on the machine's own folders. Resolving from the working folder does
 * depend on where the tests run, so it has a separate test that works out its expected value.
 */
#include "core/path_operations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using shell::BaseDirectory;

// A call and its answer: a value, or the exact error text.
struct Case {
    std::string operation;
    Json args;
    // Rows that expect an error give nullptr here only to reach the next field by position; the
    // value is not compared for them.
    Json expected = nullptr;
    // Empty means the call must succeed, so an expected error always needs its text.
    std::string error = {};
};

// Lets GoogleTest print a failing row as its operation and arguments instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.operation << " " << c.args.dump();
}

// These texts stand above the table because objects in one source file are initialized in order,
// and the rows copy them.
const std::string no_extension = "path does not have an extension";
const std::string no_parent = "path does not have a parent";
const std::string empty_path = "argument \"path\" must not be empty";
const std::string no_paths = "argument \"paths\" must hold at least one non-empty path";

const std::vector<Case> cases = {
    {"basename", {{"path", "/a/b/file.txt"}}, "file.txt"},
    {"basename", {{"path", "a/b/"}}, "b"},
    {"basename", {{"path", "file.txt"}, {"ext", ".txt"}}, "file"},
    {"basename", {{"path", "file.txt"}, {"ext", ".md"}}, "file.txt"},
    {"basename", {{"path", ".txt"}, {"ext", ".txt"}}, ".txt"},
    {"basename", {{"path", "/"}}, nullptr, "path does not have a base name"},
    {"basename", {{"path", ""}}, nullptr, empty_path},
    {"basename", {{"path", "a"}, {"ext", 1}}, nullptr, "argument \"ext\" must be a string"},

    {"dirname", {{"path", "/a/b/file.txt"}}, "/a/b"},
    {"dirname", {{"path", "a/b/"}}, "a"},
    {"dirname", {{"path", "/a"}}, "/"},
    {"dirname", {{"path", "a"}}, nullptr, no_parent},
    {"dirname", {{"path", "/"}}, nullptr, no_parent},
    {"dirname", {{"path", ""}}, nullptr, empty_path},

    {"extname", {{"path", "a.tar.gz"}}, "gz"},
    {"extname", {{"path", "/x/y/report.PDF"}}, "PDF"},
    {"extname", {{"path", "dir.d/"}}, "d"},
    {"extname", {{"path", ".bashrc"}}, nullptr, no_extension},
    {"extname", {{"path", "a"}}, nullptr, no_extension},
    {"extname", {{"path", "a."}}, nullptr, no_extension},
    {"extname", {{"path", "dir.d/file"}}, nullptr, no_extension},
    {"extname", {{"path", ".."}}, nullptr, no_extension},
    {"extname", {{"path", ""}}, nullptr, empty_path},

    {"is_absolute", {{"path", "/a"}}, true},
    {"is_absolute", {{"path", "a/b"}}, false},
    {"is_absolute", {{"path", "./a"}}, false},
    {"is_absolute", {{"path", ""}}, nullptr, empty_path},

    {"join", {{"paths", {"a", "b", "c.txt"}}}, "a/b/c.txt"},
    {"join", {{"paths", {"a", "b", "../c"}}}, "a/c"},
    {"join", {{"paths", {"/a", "", "./b/"}}}, "/a/b"},
    {"join", {{"paths", {"a", "/b"}}}, "a/b"},
    {"join", {{"paths", {"..", "..", "x"}}}, "../../x"},
    {"join", {{"paths", Json::array()}}, nullptr, no_paths},
    {"join", {{"paths", {"", ""}}}, nullptr, no_paths},
    {"join", {{"paths", {"a", 2}}}, nullptr, "argument \"paths\" must be a list of strings"},
    {"join", {{"paths", "a"}}, nullptr, "argument \"paths\" must be a list of strings"},

    {"normalize", {{"path", "a/./b/../c/"}}, "a/c"},
    {"normalize", {{"path", "/a/b/../../.."}}, "/"},
    {"normalize", {{"path", "a/.."}}, "."},
    {"normalize", {{"path", "../a/../.."}}, "../.."},
    {"normalize", {{"path", "//a///b"}}, "/a/b"},
    {"normalize", {{"path", "/"}}, "/"},
    {"normalize", {{"path", ""}}, nullptr, empty_path},

    {"resolve", {{"paths", {"/a", "b", "../c"}}}, "/a/c"},
    {"resolve", {{"paths", {"/a", "/b", "c/"}}}, "/b/c"},
    {"resolve", {{"paths", {""}}}, nullptr, no_paths},

    {"resolve_directory",
     {{"directory", static_cast<int>(BaseDirectory::app_data)}, {"path", "s.json"}},
     "/home/u/.local/share/app/s.json"},
    {"resolve_directory",
     {{"directory", 14.0}, {"path", "sub/../t.json"}},
     "/home/u/.local/share/app/t.json"},
    {"resolve_directory", {{"directory", static_cast<int>(BaseDirectory::home)}}, "/home/u"},
    {"resolve_directory", {{"directory", static_cast<int>(BaseDirectory::home)}, {"path", ""}}, "/home/u"},
    {"resolve_directory", {{"directory", static_cast<int>(BaseDirectory::temp)}, {"path", "/x"}}, "/tmp/x"},
    {"resolve_directory",
     {{"directory", static_cast<int>(BaseDirectory::runtime)}},
     nullptr,
     "base directory 22 is not available on this system"},
    {"resolve_directory", {{"directory", 0}}, nullptr, "unknown base directory 0"},
    {"resolve_directory", {{"directory", 24}}, nullptr, "unknown base directory 24"},
    {"resolve_directory", {{"directory", 2.5}}, nullptr, "argument \"directory\" must be a base directory number"},
    {"resolve_directory",
     {{"directory", "14"}},
     nullptr,
     "argument \"directory\" must be a base directory number"},
    {"resolve_directory", {{"path", "x"}}, nullptr, "argument \"directory\" must be a base directory number"},
    {"resolve_directory", {{"directory", 21}, {"path", 3}}, nullptr, "argument \"path\" must be a string"},

    {"normalize", Json::array({"a"}), nullptr, "arguments must be an object"},
    {"normalize", {{"file", "a"}}, nullptr, "missing argument \"path\""},
    {"sep", Json::object(), nullptr, "unknown path operation \"sep\""},
};

// The home folder is given with a trailing slash on purpose for the rows that expect "/home/u"
// without it. The runtime folder is left unset, which is what its "not available" row relies on.
shell::PathContext sample_context() {
    shell::PathContext context;
    context.set(BaseDirectory::app_data, "/home/u/.local/share/app");
    context.set(BaseDirectory::home, "/home/u/");
    context.set(BaseDirectory::temp, "/tmp");
    return context;
}

class PathOperations : public ::testing::TestWithParam<Case> {};

TEST_P(PathOperations, Answers) {
    const Case& c = GetParam();
    const auto result = shell::run_path_operation(c.operation, c.args, sample_context());
    // An empty error text marks a row that must succeed. The ASSERT in each branch comes first
    // because value and error may be read only when the result really holds them.
    if (c.error.empty()) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, c.expected);
    } else {
        ASSERT_FALSE(result.has_value()) << "answered " << result->dump();
        EXPECT_EQ(result.error().message, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PathOperations, ::testing::ValuesIn(cases));

// "x" and "./y/.." are taken from the working folder: "y" and ".." cancel out, and what is left is
// the working folder plus "x" with no slash at the end. The context is empty because resolve uses
// no base directory.
TEST(PathResolve, StartsFromTheWorkingFolder) {
    const auto result = shell::run_path_operation("resolve", {{"paths", {"x", "./y/.."}}}, {});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, (std::filesystem::current_path() / "x").lexically_normal().string());
}

}  // namespace

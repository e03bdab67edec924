/*
 * Plays scripted calls against run_store_operation and checks each answer. A case is a list of
 * steps run in order on one StoreRegistry over a new temporary folder, so a step sees what the
 * earlier ones stored and no case sees another's data. A step without error text must return a
 * value equal to its expected JSON; a step with one must fail with a message that contains it. The
 * whole table feeds one parameterized test, so each case is reported as a test of its own and a
 * new case needs only a new table entry.
 */
#include "core/store_operations.hpp"
#include "quorvane/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// One page call and what the page must get back: a value, or an error whose
// message contains `error`.
struct Step {
    std::string operation;
    // Passed on unchanged, so it need not be an object: one case sends an array and a null to see
    // both refused.
    Json args;
    // Read only when `error` is empty. The default is JSON null, which is also what set, save,
    // reload, reset and clear must answer. A get on a missing key answers null too, so telling a
    // stored null from an absent key takes a `has` step.
    Json expected = nullptr;
    // Empty means that the call must succeed. Any other text is searched for inside the message,
    // so part of the message is enough.
    std::string error = {};
};

struct Case {
    // Becomes the last part of the gtest name: it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    // Order matters: steps name the store by the literal id that an earlier load step is expected
    // to return.
    std::vector<Step> steps;
};

// gtest finds this through the namespace of Case and prints the name when it shows the parameter;
// without it the parameter would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Spelled out because a bare {} in a Step would make a JSON null, which fails earlier with
// "arguments must be an object" instead of reaching the check for "path". It stands before the
// table, since globals in one source file are initialized in the order they are defined.
const Json no_args = Json::object();

// Ids start at 1 in a fresh registry (0 would read as "no id" in a page).
const std::vector<Case> cases = {
    {"load_returns_the_same_id_for_the_same_file",
     {{"get_store", {{"path", "s.json"}}, nullptr},
      {"load", {{"path", "s.json"}}, 1},
      {"load", {{"path", "./s.json"}}, 1},
      {"load", {{"path", "other.json"}}, 2},
      {"get_store", {{"path", "s.json"}}, 1},
      {"get_store", {{"path", "sub/never.json"}}, nullptr}}},
    {"set_get_has_delete",
     {{"load", {{"path", "s.json"}}, 1},
      {"get", {{"rid", 1}, {"key", "a"}}, nullptr},
      {"has", {{"rid", 1}, {"key", "a"}}, false},
      {"set", {{"rid", 1}, {"key", "a"}, {"value", {{"deep", {1, 2, "три"}}}}}, nullptr},
      {"get", {{"rid", 1}, {"key", "a"}}, {{"deep", {1, 2, "три"}}}},
      {"has", {{"rid", 1}, {"key", "a"}}, true},
      {"delete", {{"rid", 1}, {"key", "a"}}, true},
      {"delete", {{"rid", 1}, {"key", "a"}}, false},
      {"has", {{"rid", 1}, {"key", "a"}}, false}}},
    {"a_stored_null_is_present",
     {{"load", {{"path", "s.json"}}, 1},
      {"set", {{"rid", 1}, {"key", "n"}, {"value", nullptr}}, nullptr},
      {"has", {{"rid", 1}, {"key", "n"}}, true},
      {"length", {{"rid", 1}}, 1}}},
    {"listing_is_in_key_order",
     {{"load", {{"path", "s.json"}}, 1},
      {"set", {{"rid", 1}, {"key", "b"}, {"value", 2}}, nullptr},
      {"set", {{"rid", 1}, {"key", "a"}, {"value", "one"}}, nullptr},
      {"set", {{"rid", 1}, {"key", "c"}, {"value", false}}, nullptr},
      {"keys", {{"rid", 1}}, Json::array({"a", "b", "c"})},
      {"values", {{"rid", 1}}, Json::array({"one", 2, false})},
      {"entries", {{"rid", 1}}, Json::parse(R"([["a", "one"], ["b", 2], ["c", false]])")},
      {"length", {{"rid", 1}}, 3}}},
    {"an_empty_store_lists_nothing",
     {{"load", {{"path", "s.json"}}, 1},
      {"keys", {{"rid", 1}}, Json::array()},
      {"values", {{"rid", 1}}, Json::array()},
      {"entries", {{"rid", 1}}, Json::array()},
      {"length", {{"rid", 1}}, 0}}},
    {"defaults_clear_and_reset",
     {{"load", {{"path", "s.json"}, {"options", {{"defaults", {{"theme", "dark"}, {"size", 3}}}}}}, 1},
      {"get", {{"rid", 1}, {"key", "theme"}}, "dark"},
      {"set", {{"rid", 1}, {"key", "theme"}, {"value", "light"}}, nullptr},
      {"set", {{"rid", 1}, {"key", "extra"}, {"value", 1}}, nullptr},
      {"reset", {{"rid", 1}}, nullptr},
      {"entries", {{"rid", 1}}, Json::parse(R"([["size", 3], ["theme", "dark"]])")},
      {"clear", {{"rid", 1}}, nullptr},
      {"length", {{"rid", 1}}, 0}}},
    {"reload_drops_unsaved_changes_and_save_keeps_them",
     {{"load", {{"path", "s.json"}, {"options", {{"autoSave", false}}}}, 1},
      {"set", {{"rid", 1}, {"key", "kept"}, {"value", 1}}, nullptr},
      {"save", {{"rid", 1}}, nullptr},
      {"set", {{"rid", 1}, {"key", "lost"}, {"value", 2}}, nullptr},
      {"reload", {{"rid", 1}}, nullptr},
      {"keys", {{"rid", 1}}, Json::array({"kept"})}}},
    {"ids_may_arrive_as_whole_floating_point_numbers",
     {{"load", {{"path", "s.json"}}, 1},
      {"set", {{"rid", 1.0}, {"key", "k"}, {"value", 5}}, nullptr},
      {"get", {{"rid", 1.0}, {"key", "k"}}, 5}}},
    {"invalid_resource_ids",
     {{"load", {{"path", "s.json"}}, 1},
      {"get", {{"key", "k"}}, nullptr, "missing argument \"rid\""},
      {"get", {{"rid", nullptr}, {"key", "k"}}, nullptr, "missing argument \"rid\""},
      {"get", {{"rid", "1"}, {"key", "k"}}, nullptr, "argument \"rid\" must be a store resource id"},
      {"get", {{"rid", 0}, {"key", "k"}}, nullptr, "argument \"rid\" must be a store resource id"},
      {"get", {{"rid", -1}, {"key", "k"}}, nullptr, "argument \"rid\" must be a store resource id"},
      {"get", {{"rid", 1.5}, {"key", "k"}}, nullptr, "argument \"rid\" must be a store resource id"},
      {"get", {{"rid", 1e12}, {"key", "k"}}, nullptr, "argument \"rid\" must be a store resource id"},
      {"get", {{"rid", 7}, {"key", "k"}}, nullptr, "no store has the resource id 7"},
      {"length", {{"rid", 7}}, nullptr, "no store has the resource id 7"}}},
    {"invalid_keys_and_values",
     {{"load", {{"path", "s.json"}}, 1},
      {"get", {{"rid", 1}}, nullptr, "missing argument \"key\""},
      {"has", {{"rid", 1}, {"key", 3}}, nullptr, "argument \"key\" must be a string"},
      {"delete", {{"rid", 1}, {"key", Json::array({"k"})}}, nullptr, "argument \"key\" must be a string"},
      {"set", {{"rid", 1}, {"key", "k"}}, nullptr, "missing argument \"value\""},
      {"length", {{"rid", 1}}, 0}}},
    {"invalid_load_arguments",
     {{"load", no_args, nullptr, "missing argument \"path\""},
      {"load", {{"path", 5}}, nullptr, "argument \"path\" must be a string"},
      {"load", {{"path", "s.json"}, {"options", true}}, nullptr, "argument \"options\" must be an object"},
      {"load",
       {{"path", "s.json"}, {"options", {{"defaults", {1, 2}}}}},
       nullptr,
       "option \"defaults\" must be an object"},
      {"load",
       {{"path", "s.json"}, {"options", {{"autoSave", 100}}}},
       nullptr,
       "option \"autoSave\" must be true or false"},
      {"get_store", {{"path", "../s.json"}}, nullptr, "store path must not contain \"..\""},
      {"get_store", {{"path", "s.json"}}, nullptr}}},
    {"arguments_must_be_an_object",
     {{"load", Json::array({"s.json"}), nullptr, "arguments must be an object"},
      {"length", nullptr, nullptr, "arguments must be an object"}}},
    {"unknown_operation",
     {{"remove_everything", {{"rid", 1}}, nullptr, "unknown store operation \"remove_everything\""}}},
};

class StoreOperations : public ::testing::TestWithParam<Case> {};

// A wrong kind of outcome ends the case, because result then holds no value, or no error, to look
// at and later steps build on this one. A wrong value is only noted, and the remaining steps still
// run.
TEST_P(StoreOperations, AnswersEachCall) {
    // Declared before the registry so that it is destroyed after it: the folder still exists for
    // as long as the registry does.
    TempFolder folder;
    shell::StoreRegistry stores(folder.path());
    int number = 0;
    for (const Step& step : GetParam().steps) {
        // Adds the step to every failure message below. All cases share these few assertions, so
        // the source position alone would not tell which call went wrong. The trace ends with each
        // pass of the loop.
        SCOPED_TRACE("step " + std::to_string(++number) + ": " + step.operation + " " + step.args.dump());
        const auto result = shell::run_store_operation(step.operation, step.args, stores);
        if (step.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            // JSON numbers compare by value and not by stored type, so an expected 1 also matches
            // an unsigned 1 or 1.0.
            EXPECT_EQ(*result, step.expected);
        } else {
            ASSERT_FALSE(result.has_value()) << "answered " << result->dump();
            EXPECT_NE(result.error().message.find(step.error), std::string::npos) << result.error().message;
        }
    }
}

// The generator replaces gtest's running index with the case name, giving for example
// Table/StoreOperations.AnswersEachCall/set_get_has_delete, which can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Table, StoreOperations, ::testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

#pragma once

#include "core/store_registry.hpp"

#include <shell/error.hpp>

#include <nlohmann/json.hpp>

#include <string_view>

namespace shell {

// Runs one page operation of the store group ("plugin:store|<operation>")
// after the permission check has admitted it. `args` is the page's argument
// object; the result is what the page receives. Invalid arguments, unknown
// ids and failed saves come back as errors with a readable message.
//
//   operation  arguments                                  result
//   load       {"path": "settings.json",                  resource id (number)
//               "options"?: {"defaults"?: {...},
//                            "autoSave"?: bool (true)}}
//   get_store  {"path": "settings.json"}                  resource id, or null if not loaded
//   get        {"rid": 1, "key": "k"}                     the value, or null if absent
//   set        {"rid": 1, "key": "k", "value": any}       null
//   has        {"rid": 1, "key": "k"}                     bool
//   delete     {"rid": 1, "key": "k"}                     bool: the key existed
//   clear      {"rid": 1}                                 null (no keys left)
//   reset      {"rid": 1}                                 null (back to the defaults)
//   keys       {"rid": 1}                                 ["k", ...] in key order
//   values     {"rid": 1}                                 [value, ...] in key order
//   entries    {"rid": 1}                                 [["k", value], ...] in key order
//   length     {"rid": 1}                                 number of keys
//   reload     {"rid": 1}                                 null (re-read from disk)
//   save       {"rid": 1}                                 null
Result<nlohmann::json> run_store_operation(std::string_view operation, const nlohmann::json& args,
                                           StoreRegistry& stores);

}  // namespace shell

/*
 * Turns page calls into calls on the stores. "load" and "get_store" name a store by path and go to
 * the registry; the other operations are looked up in a table, and their "rid" is resolved to a
 * store before the handler runs. Handlers check their remaining arguments and wrap the outcome as
 * JSON, with null for changes that have nothing to report. Failures travel back as error results.
 */
#include "core/store_operations.hpp"

#include <shell/page_arguments.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace shell {
namespace {

using Json = nlohmann::json;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

Result<std::string> string_argument(const Json& args, std::string_view name) {
    return PageArguments(args).text(name);
}

// Ids may arrive as floating-point numbers from the page's JavaScript.
Result<StoreId> id_argument(const Json& args) {
    // The range starts at 1, as the ids do, and ends at the largest StoreId, so the cast below
    // cannot cut a value short.
    auto id = PageArguments(args).integer("rid", 1, std::numeric_limits<StoreId>::max());
    if (!id) {
        // A missing "rid" keeps the reader's own error; one that is present but unusable, such as
        // 0, gets the message that says what an id looks like.
        if (!PageArguments(args).has("rid")) return std::unexpected(id.error());
        return fail("argument \"rid\" must be a store resource id (a positive whole number)");
    }
    return static_cast<StoreId>(*id);
}

Result<StoreFile::Options> options_argument(const Json& args) {
    // Starts from the built-in settings, an empty object and auto-save on, and replaces only what
    // the page gave. A call without "options" returns them as they are.
    StoreFile::Options options;
    const PageArguments given(args);
    auto found = given.optional_object("options");
    if (!found) return std::unexpected(found.error());
    if (!*found) return options;
    const PageArguments option(**found);
    auto defaults = option.optional_object("defaults");
    // The reader's error is replaced so that the message speaks of an option and not of a
    // top-level argument.
    if (!defaults) return fail("option \"defaults\" must be an object");
    if (*defaults) options.defaults = **defaults;
    auto auto_save = option.optional_flag("autoSave");
    if (!auto_save) return fail("option \"autoSave\" must be true or false");
    options.auto_save = auto_save->value_or(options.auto_save);
    return options;
}

Result<Json> to_json(Result<> done) {
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

using StoreOperation = std::function<Result<Json>(StoreFile&, const Json&)>;

// Reads the key first, so a handler body does not run without one. The body is called before this
// returns, which lets the handlers capture their arguments by reference.
Result<Json> with_key(const Json& args, const std::function<Result<Json>(const std::string&)>& run) {
    auto key = string_argument(args, "key");
    if (!key) return std::unexpected(key.error());
    return run(*key);
}

// Operations on one loaded store, found by its "rid".
const std::map<std::string, StoreOperation, std::less<>>& store_operations() {
    // Built once, on the first call. std::less<> lets the caller search with a string_view without
    // making a string.
    static const std::map<std::string, StoreOperation, std::less<>> table = {
        {"get",
         [](StoreFile& store, const Json& args) {
             return with_key(args, [&](const std::string& key) -> Result<Json> {
                 // An absent key and a stored null both reach the page as null; "has" tells them
                 // apart.
                 return store.get(key).value_or(nullptr);
             });
         }},
        {"set",
         [](StoreFile& store, const Json& args) {
             return with_key(args, [&](const std::string& key) -> Result<Json> {
                 // Looked up by hand because null is a value a page may store: {"value": null} is
                 // accepted, while leaving "value" out is an error.
                 const auto value = args.find("value");
                 if (value == args.end()) return fail("missing argument \"value\"");
                 return to_json(store.set(key, *value));
             });
         }},
        {"has",
         [](StoreFile& store, const Json& args) {
             return with_key(args, [&](const std::string& key) -> Result<Json> { return store.has(key); });
         }},
        {"delete",
         [](StoreFile& store, const Json& args) {
             return with_key(args, [&](const std::string& key) -> Result<Json> {
                 auto existed = store.erase(key);
                 if (!existed) return std::unexpected(existed.error());
                 return *existed;
             });
         }},
        {"clear", [](StoreFile& store, const Json&) { return to_json(store.clear()); }},
        {"reset", [](StoreFile& store, const Json&) { return to_json(store.reset()); }},
        {"reload", [](StoreFile& store, const Json&) { return to_json(store.reload()); }},
        {"save", [](StoreFile& store, const Json&) { return to_json(store.save()); }},
        {"keys", [](StoreFile& store, const Json&) -> Result<Json> { return store.keys(); }},
        {"values", [](StoreFile& store, const Json&) -> Result<Json> { return store.values(); }},
        {"length", [](StoreFile& store, const Json&) -> Result<Json> { return store.length(); }},
        {"entries",
         [](StoreFile& store, const Json&) -> Result<Json> {
             // Starts as an array, so that a store without keys gives [] and not null.
             Json result = Json::array();
             for (auto& [key, value] : store.entries())
                 result.push_back(Json::array({key, std::move(value)}));
             return result;
         }},
    };
    return table;
}

}  // namespace

Result<Json> run_store_operation(std::string_view operation, const Json& args, StoreRegistry& stores) {
    // These two come before the table because they have no "rid" yet; they are how a page gets
    // one.
    if (operation == "load" || operation == "get_store") {
        auto path = string_argument(args, "path");
        if (!path) return std::unexpected(path.error());
        if (operation == "get_store") {
            auto id = stores.find(*path);
            if (!id) return std::unexpected(id.error());
            // The outer result carries errors in the path and the inner optional says whether the
            // store is loaded, hence the two dereferences.
            return *id ? Json(**id) : Json(nullptr);
        }
        auto options = options_argument(args);
        if (!options) return std::unexpected(options.error());
        auto id = stores.load(*path, std::move(*options));
        if (!id) return std::unexpected(id.error());
        return Json(*id);
    }

    const auto& table = store_operations();
    const auto found = table.find(operation);
    // Decided before the arguments are read, so a misspelt operation is reported as such even when
    // its "rid" is missing too.
    if (found == table.end()) return fail("unknown store operation " + quoted(operation));
    auto id = id_argument(args);
    if (!id) return std::unexpected(id.error());
    // This shared pointer keeps the store alive until the handler returns, even if another thread
    // closes the id meanwhile.
    const auto store = stores.get(*id);
    if (!store) return fail("no store has the resource id " + std::to_string(*id));
    return found->second(*store, args);
}

}  // namespace shell

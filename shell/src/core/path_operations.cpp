#include "core/path_operations.hpp"

#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace shell {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Result<fs::path> path_argument(const Json& args, const char* name = "path") {
    if (!args.is_object()) return fail("path arguments must be an object");
    const auto found = args.find(name);
    if (found == args.end() || found->is_null())
        return fail(std::string("missing argument \"") + name + "\"");
    if (!found->is_string()) return fail(std::string("argument \"") + name + "\" must be a string");
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty()) return fail(std::string("argument \"") + name + "\" must not be empty");
    return from_utf8(text);
}

// The non-empty strings of "paths"; at least one is required.
Result<std::vector<fs::path>> paths_argument(const Json& args) {
    if (!args.is_object()) return fail("path arguments must be an object");
    const auto found = args.find("paths");
    if (found == args.end() || !found->is_array())
        return fail("argument \"paths\" must be a list of strings");
    std::vector<fs::path> paths;
    for (const auto& item : *found) {
        if (!item.is_string()) return fail("argument \"paths\" must be a list of strings");
        if (!item.get_ref<const std::string&>().empty()) paths.push_back(from_utf8(item.get<std::string>()));
    }
    if (paths.empty()) return fail("argument \"paths\" must hold at least one non-empty path");
    return paths;
}

// "a/b/" and "a/b" name the same thing; the root keeps its separator.
fs::path without_trailing_separator(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

fs::path normalized(const fs::path& path) { return without_trailing_separator(path.lexically_normal()); }

// Plain concatenation: a later absolute part does not discard earlier ones.
fs::path joined(const std::vector<fs::path>& parts) {
    fs::path::string_type text;
    for (const auto& part : parts) {
        if (!text.empty()) text += fs::path::preferred_separator;
        text += part.native();
    }
    return normalized(fs::path(text));
}

Result<Json> text_result(const fs::path& path) { return Json(to_utf8(path)); }

Result<Json> basename(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    std::string name = to_utf8(without_trailing_separator(*path).filename());
    if (name.empty()) return fail("path does not have a base name");
    if (const auto ext = args.find("ext"); ext != args.end() && !ext->is_null()) {
        if (!ext->is_string()) return fail("argument \"ext\" must be a string");
        const auto& suffix = ext->get_ref<const std::string&>();
        if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    }
    return Json(name);
}

Result<Json> dirname(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    const fs::path trimmed = without_trailing_separator(*path);
    if (!trimmed.has_relative_path() || !trimmed.has_parent_path())
        return fail("path does not have a parent");
    return text_result(trimmed.parent_path());
}

Result<Json> extname(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    const std::string extension = to_utf8(without_trailing_separator(*path).extension());
    if (extension.size() < 2) return fail("path does not have an extension");
    return Json(extension.substr(1));
}

Result<Json> is_absolute(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    return Json(path->is_absolute());
}

Result<Json> join(const Json& args) {
    auto paths = paths_argument(args);
    if (!paths) return std::unexpected(paths.error());
    return text_result(joined(*paths));
}

Result<Json> normalize(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    return text_result(normalized(*path));
}

Result<Json> resolve(const Json& args) {
    auto paths = paths_argument(args);
    if (!paths) return std::unexpected(paths.error());
    std::error_code error;
    fs::path result = fs::current_path(error);
    if (error) return fail("could not read the working folder: " + error.message());
    for (const auto& part : *paths) result /= part;  // an absolute part starts over
    return text_result(normalized(result));
}

Result<Json> resolve_directory(const Json& args, const PathContext& context) {
    if (!args.is_object()) return fail("path arguments must be an object");
    const auto directory = args.find("directory");
    if (directory == args.end() || !directory->is_number())
        return fail("argument \"directory\" must be a base directory number");
    const double number = directory->get<double>();
    if (number < 1 || number > base_directory_count || static_cast<int>(number) != number)
        return fail("unknown base directory " + directory->dump());
    const auto& base = context.get(static_cast<BaseDirectory>(static_cast<int>(number)));
    if (!base) return fail("base directory " + directory->dump() + " is not available on this system");

    const auto relative = args.find("path");
    if (relative == args.end() || relative->is_null() ||
        (relative->is_string() && relative->get_ref<const std::string&>().empty()))
        return text_result(normalized(*base));
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    return text_result(joined({*base, *path}));
}

}  // namespace

Result<Json> run_path_operation(std::string_view operation, const Json& args, const PathContext& context) {
    using Operation = std::function<Result<Json>(const Json&)>;
    static const std::map<std::string, Operation, std::less<>> table = {
        {"basename", basename}, {"dirname", dirname},     {"extname", extname}, {"is_absolute", is_absolute},
        {"join", join},         {"normalize", normalize}, {"resolve", resolve},
    };
    if (operation == "resolve_directory") return resolve_directory(args, context);
    const auto found = table.find(operation);
    if (found == table.end()) return fail("unknown path operation \"" + std::string(operation) + "\"");
    return found->second(args);
}

}  // namespace shell

/*
 * Answers one named path operation from JSON arguments with a JSON value. run_path_operation picks
 * a handler, which reads its arguments as UTF-8 text, works on them as filesystem paths and turns
 * the result back into UTF-8; the first step that fails ends the call with its error. basename,
 * dirname and extname trim trailing separators but keep "." and ".." parts, while join, normalize,
 * resolve and resolve_directory also fold those away. No results are kept between calls: resolve
 * starts from the process's working folder, and resolve_directory from the PathContext it is
 * handed.
 */
#include "core/path_operations.hpp"

#include <shell/page_arguments.hpp>

#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace shell {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// Going through u8string makes the bytes count as UTF-8 on each platform; a path built from a
// plain std::string would use the narrow encoding of the system, which on Windows may differ.
fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Result<fs::path> path_argument(const Json& args, const char* name = "path") {
    auto text = PageArguments(args).text(name);
    if (!text) return std::unexpected(text.error());
    if (text->empty()) return fail(std::string("argument \"") + name + "\" must not be empty");
    return from_utf8(*text);
}

// The non-empty strings of "paths"; at least one is required.
Result<std::vector<fs::path>> paths_argument(const Json& args) {
    // Empty strings are dropped, so ["", "a"] counts as ["a"]. For an object, a missing list and
    // one of the wrong type give the same message; arguments that are not an object keep their own
    // error.
    auto texts = PageArguments(args).texts("paths");
    if (!texts) {
        if (!args.is_object()) return std::unexpected(texts.error());
        return std::unexpected(PageArguments::wrong_kind("paths", "a list of strings"));
    }
    std::vector<fs::path> paths;
    for (const auto& text : *texts)
        if (!text.empty()) paths.push_back(from_utf8(text));
    if (paths.empty()) return fail("argument \"paths\" must hold at least one non-empty path");
    return paths;
}

// "a/b/" and "a/b" name the same thing; the root keeps its separator.
fs::path without_trailing_separator(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    // The root has no file name and is its own parent, so the has_relative_path test is what ends
    // the loop there.
    return path;
}

// Works on the text alone, so symbolic links are not followed: "a/link/../b" becomes "a/b"
// wherever link points. A path that folds away completely, such as "a/..", becomes ".".
fs::path normalized(const fs::path& path) { return without_trailing_separator(path.lexically_normal()); }

// Plain concatenation: a later absolute part does not discard earlier ones.
fs::path joined(const std::vector<fs::path>& parts) {
    // With "/" as separator, ["a", "/b"] is put together as "a//b" and normalized to "a/b";
    // operator/= would have given "/b".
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
    auto ext = PageArguments(args).optional_text("ext");
    if (!ext) return std::unexpected(ext.error());
    // The name must be longer than the suffix, so a file called just ".txt" keeps its name when
    // ext is ".txt". For "b.txt" the sizes are 5 and 4, leaving "b".
    if (const auto& suffix = ext->value_or(""); name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    return Json(name);
}

Result<Json> dirname(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    const fs::path trimmed = without_trailing_separator(*path);
    // "/" fails the first test and a lone "a" the second, while "/a" passes both and gives "/".
    if (!trimmed.has_relative_path() || !trimmed.has_parent_path())
        return fail("path does not have a parent");
    return text_result(trimmed.parent_path());
}

Result<Json> extname(const Json& args) {
    auto path = path_argument(args);
    if (!path) return std::unexpected(path.error());
    const std::string extension = to_utf8(without_trailing_separator(*path).extension());
    // The extension comes with its dot, so "a." yields just "." and is refused like a name without
    // one; ".gz" passes and loses the dot.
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
    // The error_code overload reports a failure, such as a deleted working folder, as a value
    // instead of throwing.
    fs::path result = fs::current_path(error);
    if (error) return fail("could not read the working folder: " + error.message());
    for (const auto& part : *paths) result /= part;  // an absolute part starts over
    return text_result(normalized(result));
}

Result<Json> resolve_directory(const Json& args, const PathContext& context) {
    const PageArguments given(args);
    // Tested first because the directory error below replaces whatever integer() reports, which
    // would hide that the arguments are not an object.
    if (!given.is_object()) return std::unexpected(PageArguments::not_an_object());
    auto number = given.integer("directory");
    if (!number) return fail("argument \"directory\" must be a base directory number");
    // This must come before the cast: PathContext subtracts one and indexes its array without a
    // bounds check, so 0 would wrap to a huge index.
    if (*number < 1 || *number > base_directory_count)
        return fail("unknown base directory " + std::to_string(*number));
    const auto& base = context.get(static_cast<BaseDirectory>(*number));
    if (!base) return fail("base directory " + std::to_string(*number) + " is not available on this system");

    auto relative = given.optional_text("path");
    if (!relative) return std::unexpected(relative.error());
    if (!*relative || (*relative)->empty()) return text_result(normalized(*base));
    // joined appends even a path with a leading separator: base "/d" with "/x" gives "/d/x".
    return text_result(joined({*base, from_utf8(**relative)}));
}

}  // namespace

Result<Json> run_path_operation(std::string_view operation, const Json& args, const PathContext& context) {
    using Operation = std::function<Result<Json>(const Json&)>;
    // Built once, on the first call that gets here; std::less<> lets find take the string_view as
    // it is. resolve_directory is handled apart because it also needs the context, which the
    // one-argument signature has no place for.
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

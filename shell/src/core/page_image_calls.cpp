// The image group of page operations.
#include <shell/small_file.hpp>
#include <utility>

#include "core/data_folder_path.hpp"
#include "core/page_call.hpp"
#include "core/page_ui.hpp"

namespace shell {
namespace {

using Json = nlohmann::json;

// A file of the data folder, at most `max_bytes` long, read the one safe
// way: never through a link, only a regular file.
Result<std::vector<std::uint8_t>> read_image_file(const std::filesystem::path& file, std::size_t max_bytes) {
    // The reader hands back text, so its characters are copied one by one into unsigned bytes.
    auto text = platform::read_small_file(file, max_bytes);
    if (text) return std::vector<std::uint8_t>(text->begin(), text->end());
    if (text.error().refusal == platform::SmallFileRefusal::TooBig)
        return fail("the image file is larger than " + std::to_string(max_bytes) + " bytes");
    // Every refusal other than TooBig ends here with one message. It gives the file name without
    // its folders, so the page does not learn where the data folder lies.
    return fail("cannot read the image file " + file.filename().string());
}

using PictureSource = Result<std::vector<std::uint8_t>> (*)(
    const PageArguments& args, const std::optional<std::filesystem::path>& data_folder,
    const ImageLimits& limits);

// {bytes: [bytes]}: PNG, ICO or JPEG bytes.
Result<std::vector<std::uint8_t>> bytes_from_arguments(const PageArguments& args,
                                                       const std::optional<std::filesystem::path>&,
                                                       const ImageLimits& limits) {
    // The value is a pointer inside a Result, hence the double dereference below: once for the
    // Result, once for the JSON.
    auto value = args.value("bytes");
    if (!value) return std::unexpected(value.error());
    return bytes_from_json(**value, limits.max_encoded_bytes, "bytes");
}

// {path}: a file relative to the data folder.
Result<std::vector<std::uint8_t>> bytes_from_data_folder(
    const PageArguments& args, const std::optional<std::filesystem::path>& data_folder,
    const ImageLimits& limits) {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    // An empty folder would make the path relative to the working folder.
    if (!data_folder || data_folder->empty())
        return fail("there is no data folder here, so images cannot be read from a path");
    // The path from the page is resolved against the data folder here, and a refusal ends the call
    // before a file is opened.
    auto file = file_in_data_folder(*data_folder, *path, "image path");
    if (!file) return std::unexpected(file.error());
    return read_image_file(*file, limits.max_encoded_bytes);
}

// The operations whose picture is read and decoded before it is filed.
const std::map<std::string_view, PictureSource>& picture_sources() {
    // This table decides both what reads_a_picture answers and which names image_calls maps to
    // load_image, so a new source needs an entry here and nowhere else.
    static const std::map<std::string_view, PictureSource> sources{
        {"from_bytes", bytes_from_arguments},
        {"from_path", bytes_from_data_folder},
    };
    return sources;
}

// {rgba: [bytes], width, height}
Result<Json> new_image(const PageCall& call) {
    const auto& limits = call.ui.limits.image;
    auto width = call.args.integer("width", 1, limits.max_side);
    if (!width) return std::unexpected(width.error());
    auto height = call.args.integer("height", 1, limits.max_side);
    if (!height) return std::unexpected(height.error());
    auto rgba_value = call.args.value("rgba");
    if (!rgba_value) return std::unexpected(rgba_value.error());
    // An upper bound for any allowed image, not for this one: with a max_side of 1024 it is
    // 4194304 bytes. A 1 × 1 image sent with 8 numbers passes this bound and is refused by
    // image_from_rgba, which wants exactly 4.
    const auto max_bytes = static_cast<std::size_t>(limits.max_side * limits.max_side * 4);
    auto rgba = bytes_from_json(**rgba_value, max_bytes, "rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto image = image_from_rgba(std::move(*rgba), *width, *height, limits);
    if (!image) return std::unexpected(image.error());
    return call.ui.add_image(call.page, std::move(*image));
}

// Serves each entry of picture_sources; the operation name in the call selects the source inside
// load_page_image.
Result<Json> load_image(const PageCall& call) {
    // load_page_image knows nothing of PageUiState, so it gets the folder, the limits and a
    // decoder that forwards to the effects. The lambda holds the call by reference, which is fine
    // because it is used before this function returns.
    auto image = load_page_image(call.operation, call.args, call.ui.data_folder, call.ui.limits.image,
                                 [&call](std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
                                     return call.ui.effects.decode_image(bytes, limits);
                                 });
    if (!image) return std::unexpected(image.error());
    // Reached only with a decoded picture, so a failed read or decode files nothing for the page.
    return call.ui.add_image(call.page, std::move(*image));
}

// Looks the id up among the calling document's resources, so an id filed by another document gives
// the same error as one that does not exist. The shared pointer keeps the picture alive while the
// answer is built.
Result<std::shared_ptr<const Icon>> image_argument(const PageCall& call) {
    auto rid = rid_argument(call.args);
    if (!rid) return std::unexpected(rid.error());
    return call.ui.resources.image(call.page, *rid);
}

// {rid}
Result<Json> image_pixels(const PageCall& call) {
    auto image = image_argument(call);
    if (!image) return std::unexpected(image.error());
    // The byte vector becomes a JSON array of numbers, four for each pixel: a 2 × 1 image answers
    // 8 numbers.
    return Json((*image)->rgba);
}

// {rid}
Result<Json> image_size(const PageCall& call) {
    auto image = image_argument(call);
    if (!image) return std::unexpected(image.error());
    return Json{{"width", (*image)->width}, {"height", (*image)->height}};
}

}  // namespace

bool reads_a_picture(std::string_view operation) { return picture_sources().contains(operation); }

// Picks the source by operation name, lets it fetch the encoded bytes, then hands them to the
// decoder. The first step that fails ends the load with its own error.
Result<Icon> load_page_image(std::string_view operation, const PageArguments& args,
                             const std::optional<std::filesystem::path>& data_folder,
                             const ImageLimits& limits, const ImageDecoder& decode) {
    const auto source = picture_sources().find(operation);
    // Names such as "new" or "size" are operations of the group but have no source, so a direct
    // caller gets an error for them.
    if (source == picture_sources().end())
        return fail("image|" + std::string(operation) + " does not read a picture");
    auto bytes = source->second(args, data_folder, limits);
    if (!bytes) return std::unexpected(bytes.error());
    return decode(*bytes, limits);
}

// Every operation answers {rid, width, height} for a new image, [bytes] for
// rgba and {width, height} for size.
const PageCallTable& image_calls() {
    static const PageCallTable calls = [] {
        PageCallTable table{
            {"new", new_image},
            {"rgba", image_pixels},
            {"size", image_size},
        };
        // Adds from_bytes and from_path to the three fixed entries. emplace does not replace an
        // existing key, so a source named like a fixed operation would be ignored.
        for (const auto& [name, source] : picture_sources()) table.emplace(name, load_image);
        return table;
    }();
    return calls;
}

}  // namespace shell

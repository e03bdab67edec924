#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <shell/error.hpp>
#include <shell/page_arguments.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/page_ui_state.hpp"

namespace shell {

using ImageDecoder = std::function<Result<Icon>(std::span<const std::uint8_t>, const ImageLimits&)>;

// Whether an image operation reads and decodes a picture (image|from_bytes,
// image|from_path) before filing it; load_page_image does that part.
bool reads_a_picture(std::string_view operation);

// The picture of an image operation that reads one, read and decoded.
// Touches no page state, so the shell runs it on the calling worker and a
// slow or hostile picture never holds up the event loop. Without a data
// folder there is nothing a path may name, and from_path is refused.
Result<Icon> load_page_image(std::string_view operation, const PageArguments& args,
                             const std::optional<std::filesystem::path>& data_folder,
                             const ImageLimits& limits, const ImageDecoder& decode);

// The image, menu and tray groups of page operations, and the closing of
// their resources. `page` is the calling document: it works only on what it
// made. Runs on the event-loop thread only. The operations, their arguments
// and answers are in the group tables: page_image_calls.cpp,
// page_menu_calls.cpp and page_tray_calls.cpp.
class PageUi {
public:
    PageUi(PageUiEffects& effects, std::optional<std::filesystem::path> data_folder,
           std::set<std::string> reserved_tray_ids, PageUiLimits limits = {});

    // Whether the group is one of these; the shell hands every call of such a
    // group here, whatever its operation.
    static bool has_group(std::string_view group);
    // Nothing when the group or operation is not one of these.
    std::optional<Result<nlohmann::json>> run(std::string_view group, std::string_view operation,
                                              const PageDocument& page, const PageArguments& args);
    // Files a picture that load_page_image made as a new image of the page.
    Result<nlohmann::json> add_image(const PageDocument& page, Icon image);
    // Closes one resource of the page (false: not one of its own).
    bool close(const PageDocument& page, ResourceId rid);
    // A new document was committed in the window, or the window closed (an
    // empty token): what the documents before made goes. A navigation that
    // never commits (a link answering 204, a download, a stopped load)
    // leaves the page and its resources alone.
    void document_replaced(const std::string& window, const std::string& new_token);
    void close_everything();

private:
    PageUiState state_;
};

}  // namespace shell

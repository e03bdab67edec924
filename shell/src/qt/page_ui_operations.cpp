// The image, menu and tray groups of page operations, the closing of their
// resources, and the app group's listeners. Pages reach them from workers;
// everything here runs on the event loop, where the resources live.
#include <array>

#include "core/user_data_dir.hpp"
#include "qt/page_image_decoder.hpp"
#include "qt/page_scripts.hpp"
#include "qt/page_ui_effects.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"
#include "qt/ui_thread.hpp"

namespace shell::qt {
namespace {

using nlohmann::json;

// The window events a page may listen for through the app group.
constexpr std::array<std::pair<WindowEvent::Kind, std::string_view>, 5> listenable_events{{
    {WindowEvent::Kind::CloseRequested, "close-requested"},
    {WindowEvent::Kind::Focused, "focused"},
    {WindowEvent::Kind::Unfocused, "unfocused"},
    {WindowEvent::Kind::Moved, "moved"},
    {WindowEvent::Kind::Resized, "resized"},
}};

// The count is kept per document, not per window: listeners are filed under the page's
// PageDocument, so a document that replaces another starts from none.
constexpr std::size_t max_listeners_per_page = 64;

// The event named by a listener call's arguments, if pages may listen for it.
Result<std::string> listenable_event(const PageArguments& args) {
    auto event = args.text("event");
    if (!event) return event;
    auto known =
        std::ranges::find_if(listenable_events, [&](const auto& entry) { return entry.second == *event; });
    if (known != listenable_events.end()) return event;
    // The separator goes in only once a name is there, so the message ends "close-requested,
    // focused, unfocused, moved, resized".
    std::string names;
    for (const auto& [kind, name] : listenable_events)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return fail("unknown application event \"" + *event + "\"; pages may listen for " + names);
}

// Pages read images by path from here; with none, from_path is refused.
std::optional<std::filesystem::path> page_data_folder(const std::string& identifier) {
    auto folder = user_data_dir(identifier);
    if (!folder) return std::nullopt;
    return *folder;
}

}  // namespace

// Built on first use, so call it on the event loop only; nothing here guards against two threads
// building at once. The effects are made first because PageUi is constructed from a reference to
// them. Code that must not bring a PageUi into being tests page_ui_ instead.
PageUi& QtRuntime::page_ui() {
    if (!page_ui_) {
        page_ui_effects_ = std::make_unique<PageUiEffectsQt>(*this, config_.default_window_icon);
        page_ui_ = std::make_unique<PageUi>(*page_ui_effects_, page_data_folder(config_.identity.identifier),
                                            app_tray_ids_);
    }
    return *page_ui_;
}

bool QtRuntime::run_page_ui_operation(const std::string& group, const std::string& operation,
                                      const Invocation& call, const PageDocument& document) {
    const std::string gone = "the page that made this call has been replaced";
    if (group == "image" && reads_a_picture(operation)) {
        // Reading and decoding happen here, on the worker: a slow or hostile
        // picture never holds up the event loop.
        auto image =
            load_page_image(operation, call.arguments(), page_data_folder(config_.identity.identifier),
                            PageUiLimits{}.image, decode_page_image);
        // The comma operator sends the answer first and then returns true.
        if (!image) return call.reject(image.error().message), true;
        // Decoding takes time, so the document may have been replaced meanwhile. Checking and
        // adding in one event-loop call leaves no gap between them. The closing check comes first,
        // since page_ui() would otherwise build a PageUi during shutdown.
        auto added = run_on_ui([&]() -> Result<json> {
            if (cleaned_up_) return fail("the application is closing");
            if (!is_current(document)) return fail(gone);
            return page_ui().add_image(document, std::move(*image));
        });
        if (!added) return call.reject(added.error().message), true;
        return call.resolve(std::move(*added)), true;
    }
    auto result = run_on_ui([&]() -> std::optional<Result<json>> {
        // Wrapped as a Result so that the refusal is an optional holding an error, not an empty
        // optional, which the return type also allows.
        if (cleaned_up_) return Result<json>(fail("the application is closing"));
        // A call that was on its way while a new document replaced its own
        // makes nothing.
        if (!is_current(document)) return Result<json>(fail(gone));
        return page_ui().run(group, operation, document, call.arguments());
    });
    return answer_page(call, std::move(result));
}

bool QtRuntime::close_page_resource(const PageDocument& document, std::uint64_t id) {
    // Checked before the cast below, which would cut an oversized id down to a different number,
    // possibly that of another resource.
    if (id > std::numeric_limits<ResourceId>::max()) return false;
    return run_on_ui([&] {
        // Without a PageUi no resource was ever made, so the answer is false and none is built to
        // find that out.
        return page_ui_ && is_current(document) && page_ui_->close(document, static_cast<ResourceId>(id));
    });
}

// Does not switch threads itself, so the caller must already be on the event loop. With label
// "main" and kept token "b", listeners of "main" under "a" go, while those of "main" under "b" and
// of other windows stay.
void QtRuntime::forget_documents(const std::string& label, const std::string& kept_token) {
    if (page_ui_) page_ui_->document_replaced(label, kept_token);
    std::erase_if(app_listeners_, [&](const auto& entry) {
        return entry.first.window == label && entry.first.token != kept_token;
    });
}

Result<json> QtRuntime::register_app_listener(const PageDocument& page, const PageArguments& args) {
    auto event = listenable_event(args);
    if (!event) return std::unexpected(event.error());
    auto id = run_on_ui([&]() -> Result<std::uint32_t> {
        // Must precede the lookup below, which creates an entry for an unknown page: a late call
        // would otherwise leave listeners filed under a document already forgotten.
        if (!is_current(page)) return fail("the page that made this call has been replaced");
        auto& listeners = app_listeners_[page];
        if (listeners.size() >= max_listeners_per_page)
            return fail("a page registers at most " + std::to_string(max_listeners_per_page) + " listeners");
        // One counter serves all documents, and a refused registration uses up no number.
        listeners.push_back({next_listener_id_++, *event});
        return listeners.back().id;
    });
    if (!id) return std::unexpected(id.error());
    return json(*id);
}

Result<json> QtRuntime::remove_app_listener(const PageDocument& page, const PageArguments& args) {
    auto event = listenable_event(args);
    if (!event) return std::unexpected(event.error());
    auto id = args.integer("id", 1, std::numeric_limits<std::uint32_t>::max());
    if (!id) return std::unexpected(id.error());
    // Only the caller's own entry is searched, so a page cannot remove another document's listener
    // by guessing its id.
    bool removed = run_on_ui([&] {
        auto found = app_listeners_.find(page);
        if (found == app_listeners_.end()) return false;
        return std::erase_if(found->second, [&](const AppListener& listener) {
                   // Both must match: listener 7 registered for "moved" stays when the call names
                   // "resized", and the page gets an error.
                   return listener.id == *id && listener.event == *event;
               }) > 0;
    });
    if (!removed) return fail("no listener " + std::to_string(*id) + " for the event " + *event);
    return json(nullptr);
}

void QtRuntime::notify_app_listeners(const std::string& label, WindowEvent::Kind kind) {
    auto known =
        std::ranges::find_if(listenable_events, [&](const auto& entry) { return entry.first == kind; });
    // Window events outside the table are dropped here without reaching a page.
    if (known == listenable_events.end()) return;
    for (const auto& [document, listeners] : app_listeners_) {
        if (document.window != label) continue;
        for (const auto& listener : listeners) {
            if (listener.event != known->second) continue;
            // The JSON text is spliced into the script as an object literal, such as
            // {"event":"moved","id":7}. Each listener gets its own DOM event, and the id tells the
            // page which one is meant.
            json detail{{"event", listener.event}, {"id", listener.id}};
            (void)eval_script(label,
                              script_for_document(document.token,
                                                  "window.dispatchEvent(new CustomEvent('quorvane:app', "
                                                  "{detail: " +
                                                      detail.dump() + "}));"));
        }
    }
}

}  // namespace shell::qt

// The image, menu and tray groups of page operations, the closing of their
// resources, and the app group's listeners. Pages reach them from workers;
// everything here runs on the event loop, where the resources live.
#include <array>

#include "core/user_data_dir.hpp"
#include "qt/page_ui_effects.hpp"
#include "qt/qt_runtime.hpp"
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

constexpr std::size_t max_listeners_per_page = 64;

}  // namespace

PageUi& QtRuntime::page_ui() {
    if (!page_ui_) {
        page_ui_effects_ = std::make_unique<PageUiEffectsQt>(*this, config_.default_window_icon);
        auto folder = user_data_dir(config_.identity.identifier);
        page_ui_ = std::make_unique<PageUi>(*page_ui_effects_, folder ? *folder : std::filesystem::path(),
                                            app_tray_ids_);
    }
    return *page_ui_;
}

bool QtRuntime::run_page_ui_operation(const std::string& group, const std::string& operation,
                                      const Invocation& call) {
    const auto& page = call.origin().window_label;
    auto result = run_on_ui([&]() -> std::optional<Result<json>> {
        if (cleaned_up_) return Result<json>(fail("the application is closing"));
        return page_ui().run(group, operation, page, call.arguments());
    });
    if (!result) return false;
    if (*result) {
        call.resolve(std::move(**result));
    } else {
        call.reject(result->error().message);
    }
    return true;
}

bool QtRuntime::close_page_resource(const std::string& label, std::uint64_t id) {
    if (id > std::numeric_limits<ResourceId>::max()) return false;
    return run_on_ui([&] { return page_ui_ && page_ui_->close(label, static_cast<ResourceId>(id)); });
}

void QtRuntime::forget_page(const std::string& label) {
    if (page_ui_) page_ui_->page_gone(label);
    app_listeners_.erase(label);
}

void QtRuntime::run_app_listener_operation(const std::string& operation, const Invocation& call) {
    const PageArguments args = call.arguments();
    const auto& page = call.origin().window_label;
    auto event = args.text("event");
    if (!event) return call.reject(event.error().message);
    auto known =
        std::ranges::find_if(listenable_events, [&](const auto& entry) { return entry.second == *event; });
    if (known == listenable_events.end()) {
        std::string names;
        for (const auto& [kind, name] : listenable_events)
            names += (names.empty() ? "" : ", ") + std::string(name);
        return call.reject("unknown application event \"" + *event + "\"; pages may listen for " + names);
    }
    if (operation == "register_listener") {
        auto id = run_on_ui([&]() -> Result<std::uint32_t> {
            auto& listeners = app_listeners_[page];
            if (listeners.size() >= max_listeners_per_page)
                return fail("a page registers at most " + std::to_string(max_listeners_per_page) +
                            " listeners");
            listeners.push_back({next_listener_id_++, *event});
            return listeners.back().id;
        });
        if (!id) return call.reject(id.error().message);
        return call.resolve(*id);
    }
    auto id = args.integer("id", 1, std::numeric_limits<std::uint32_t>::max());
    if (!id) return call.reject(id.error().message);
    bool removed = run_on_ui([&] {
        auto found = app_listeners_.find(page);
        if (found == app_listeners_.end()) return false;
        return std::erase_if(found->second, [&](const AppListener& listener) {
                   return listener.id == *id && listener.event == *event;
               }) > 0;
    });
    if (!removed) return call.reject("no listener " + std::to_string(*id) + " for the event " + *event);
    call.resolve(nullptr);
}

void QtRuntime::notify_app_listeners(const std::string& label, WindowEvent::Kind kind) {
    auto found = app_listeners_.find(label);
    if (found == app_listeners_.end()) return;
    auto known =
        std::ranges::find_if(listenable_events, [&](const auto& entry) { return entry.first == kind; });
    if (known == listenable_events.end()) return;
    for (const auto& listener : found->second) {
        if (listener.event != known->second) continue;
        json detail{{"event", listener.event}, {"id", listener.id}};
        (void)eval_script(
            label, "window.dispatchEvent(new CustomEvent('quorvane:app', {detail: " + detail.dump() + "}));");
    }
}

}  // namespace shell::qt

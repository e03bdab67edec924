// The event group of page operations: events a page sends to the pages of
// the application's windows.
#include <map>
#include <string>

#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"

namespace shell::qt {
namespace {

using Json = nlohmann::json;

// A call of the group with the event it names, checked before the operation
// is looked up.
struct EventCall {
    const RuntimeCall& call;
    const std::string& event;
};

using EventCallHandler = Result<Json> (*)(const EventCall& call);

// Pages receive events as "quorvane:event" DOM events, so listening needs
// no bookkeeping on this side.
Result<Json> no_bookkeeping(const EventCall&) { return Json(nullptr); }

// Sends to every window when the target is empty.
Result<Json> dispatch_event(const EventCall& call, const std::string& target) {
    const auto& args = call.call.args;
    auto payload = args.has("payload") ? *args.value("payload").value() : Json(nullptr);
    Json detail{{"event", call.event}, {"payload", std::move(payload)}};
    auto script = "window.dispatchEvent(new CustomEvent('quorvane:event', {detail: " +
                  detail.dump(-1, ' ', false, Json::error_handler_t::replace) + "}));";
    auto& runtime = call.call.runtime;
    for (const auto& label : runtime.window_labels()) {
        if (target.empty() || target == label) (void)runtime.eval_script(label, script);
    }
    return Json(nullptr);
}

// {event, payload?} → null
Result<Json> send_to_every_window(const EventCall& call) { return dispatch_event(call, {}); }

// {event, target, payload?} → null
Result<Json> send_to_target(const EventCall& call) {
    auto target = call.call.args.text("target");
    if (!target) return std::unexpected(target.error());
    return dispatch_event(call, *target);
}

}  // namespace

std::optional<Result<Json>> run_event_call(const RuntimeCall& call) {
    static const std::map<std::string_view, EventCallHandler> calls{
        {"listen", no_bookkeeping},
        {"unlisten", no_bookkeeping},
        {"emit", send_to_every_window},
        {"emit_to", send_to_target},
    };
    auto event = call.args.text("event");
    if (!event) return Result<Json>(std::unexpected(event.error()));
    if (event->empty()) return Result<Json>(fail("an event name is required"));
    const auto found = calls.find(call.operation);
    if (found == calls.end()) return std::nullopt;
    return found->second(EventCall{call, *event});
}

}  // namespace shell::qt

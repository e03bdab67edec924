// The page operations the shell answers itself, by group. The permission
// check has already admitted the call; the groups run on a worker and reach
// the UI through the event loop. Each group's operations are in its own
// table: app_calls.cpp, event_calls.cpp, resource_calls.cpp and
// window_calls.cpp here, path_operations.cpp and PageUi's in core.
#include <map>
#include <string_view>

#include "core/path_operations.hpp"
#include "core/user_data_dir.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"

namespace shell::qt {
namespace {

using nlohmann::json;

// The path group answers every operation itself, naming those it does not
// know.
std::optional<Result<json>> run_path_call(const RuntimeCall& call) {
    auto context = user_path_context(call.runtime.config().identity.identifier);
    if (!context) return Result<json>(std::unexpected(context.error()));
    return run_path_operation(call.operation, call.invocation.args(), *context);
}

}  // namespace

std::optional<Result<json>> run_from(const RuntimeCallTable& calls, const RuntimeCall& call) {
    const auto found = calls.find(call.operation);
    if (found == calls.end()) return std::nullopt;
    return found->second(call);
}

bool answer_page(const Invocation& call, std::optional<Result<json>> result) {
    if (!result) return false;
    if (*result) {
        call.resolve(std::move(**result));
    } else {
        call.reject(result->error().message);
    }
    return true;
}

bool QtRuntime::run_core_operation(const std::string& group, const std::string& operation,
                                   const Invocation& call, const PageDocument& document) {
    // Every call of these groups goes there, whatever its operation, so that
    // a call from a replaced document is refused as such.
    if (PageUi::has_group(group)) return run_page_ui_operation(group, operation, call, document);
    static const std::map<std::string_view, RuntimeGroup> groups{
        {"app", run_app_call},       {"event", run_event_call},
        {"path", run_path_call},     {"resources", run_resource_call},
        {"window", run_window_call}, {"webview", run_window_call},
    };
    const auto found = groups.find(group);
    if (found == groups.end()) return false;
    const auto args = call.arguments();
    return answer_page(call, found->second(RuntimeCall{*this, call, document, operation, args}));
}

}  // namespace shell::qt

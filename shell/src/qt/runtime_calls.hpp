#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <shell/error.hpp>
#include <shell/invocation.hpp>
#include <shell/page_arguments.hpp>
#include <string_view>

#include "core/page_document.hpp"

namespace shell::qt {

class QtRuntime;

// One operation of the groups the shell answers itself (app, event, path,
// resources, window, webview) as a page called it. Handlers run on the
// calling worker; the permission check has already admitted the call.
struct RuntimeCall {
    QtRuntime& runtime;
    const Invocation& invocation;
    const PageDocument& page;  // the calling document
    std::string_view operation;
    const PageArguments& args;
};

// A group's answer to a call; nothing when the operation is not one of the
// group's.
using RuntimeGroup = std::optional<Result<nlohmann::json>> (*)(const RuntimeCall& call);

std::optional<Result<nlohmann::json>> run_app_call(const RuntimeCall& call);
std::optional<Result<nlohmann::json>> run_event_call(const RuntimeCall& call);
std::optional<Result<nlohmann::json>> run_resource_call(const RuntimeCall& call);
// The window and webview groups share their operations: a page's webview is
// its window here.
std::optional<Result<nlohmann::json>> run_window_call(const RuntimeCall& call);

using RuntimeCallHandler = Result<nlohmann::json> (*)(const RuntimeCall& call);
// A group's operations by name; a name that is not here is not an operation
// of the group.
using RuntimeCallTable = std::map<std::string_view, RuntimeCallHandler>;

// The answer of the table's handler for the call's operation.
std::optional<Result<nlohmann::json>> run_from(const RuntimeCallTable& calls, const RuntimeCall& call);

// Hands a group's answer to the page: false when the operation was none of
// the group's, so the caller reports it as unknown.
bool answer_page(const Invocation& call, std::optional<Result<nlohmann::json>> result);

}  // namespace shell::qt

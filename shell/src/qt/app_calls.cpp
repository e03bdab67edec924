// The app group of page operations: what the application is, and listeners
// for its windows' events.
#include <QtGlobal>

#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"

namespace shell::qt {
namespace {

using Json = nlohmann::json;

Result<Json> version(const RuntimeCall& call) { return Json(call.runtime.config().identity.version); }

Result<Json> name(const RuntimeCall& call) { return Json(call.runtime.config().identity.product_name); }

Result<Json> identifier(const RuntimeCall& call) { return Json(call.runtime.config().identity.identifier); }

// The version of Qt the shell is built with.
Result<Json> shell_version(const RuntimeCall&) { return Json(QT_VERSION_STR); }

// null when the build names no package kind.
Result<Json> bundle_type(const RuntimeCall& call) {
    const auto& bundle_type = call.runtime.config().bundle_type;
    return bundle_type.empty() ? Json(nullptr) : Json(bundle_type);
}

Result<Json> supports_multiple_windows(const RuntimeCall&) { return Json(false); }

// {event} → listener id
Result<Json> register_listener(const RuntimeCall& call) {
    return call.runtime.register_app_listener(call.page, call.args);
}

// {event, id} → null
Result<Json> remove_listener(const RuntimeCall& call) {
    return call.runtime.remove_app_listener(call.page, call.args);
}

}  // namespace

std::optional<Result<Json>> run_app_call(const RuntimeCall& call) {
    static const RuntimeCallTable calls{
        {"version", version},
        {"name", name},
        {"identifier", identifier},
        {"shell_version", shell_version},
        {"bundle_type", bundle_type},
        {"supports_multiple_windows", supports_multiple_windows},
        {"register_listener", register_listener},
        {"remove_listener", remove_listener},
    };
    return run_from(calls, call);
}

}  // namespace shell::qt

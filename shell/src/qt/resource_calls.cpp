// The resources group of page operations: one close for everything a page
// holds by id, whether the shell or a service made it.
#include <limits>
#include <string>

#include "qt/qt_runtime.hpp"
#include "qt/runtime_calls.hpp"

namespace shell::qt {
namespace {

using Json = nlohmann::json;

// {rid} → null
Result<Json> close_resource(const RuntimeCall& call) {
    auto rid = call.args.integer("rid", 0, std::numeric_limits<std::int64_t>::max());
    if (!rid) return std::unexpected(rid.error());
    auto id = static_cast<std::uint64_t>(*rid);
    if (call.runtime.close_page_resource(call.page, id)) return Json(nullptr);
    for (const auto& service : call.runtime.services()) {
        if (service->close_resource(id)) return Json(nullptr);
    }
    return fail("no resource with the id " + std::to_string(id));
}

}  // namespace

std::optional<Result<Json>> run_resource_call(const RuntimeCall& call) {
    static const RuntimeCallTable calls{
        {"close", close_resource},
    };
    return run_from(calls, call);
}

}  // namespace shell::qt

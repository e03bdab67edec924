// The shell's own page operations (app, event, window, webview groups).
#include "qt/qt_runtime.hpp"

namespace shell::qt {

bool QtRuntime::run_core_operation(const std::string& group, const std::string& operation, const Invocation& call) {
    if (group == "app") {
        const auto& identity = config_.identity;
        if (operation == "version") return call.resolve(identity.version), true;
        if (operation == "name") return call.resolve(identity.product_name), true;
        if (operation == "identifier") return call.resolve(identity.identifier), true;
    }
    if (group == "menu" || group == "tray" || group == "image" || group == "resources") {
        call.reject("plugin:" + group + "|" + operation + " is not supported by this application");
        return true;
    }
    return false;
}

}  // namespace shell::qt

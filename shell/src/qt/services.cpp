// The shell's dialog, update and open services.
#include <shell/service.hpp>

#include "qt/page_scripts.hpp"

#include <regex>

namespace shell {
namespace {

std::string string_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return {};
    return args[key].get<std::string>();
}

class DialogService : public Service {
public:
    std::string_view name() const override { return "dialog"; }
    std::string page_script() const override { return qt::dialog_page_script(); }

    bool handle(std::string_view operation, const Invocation& call) override {
        MessageDialog dialog;
        dialog.title = string_arg(call.args(), "title");
        dialog.message = string_arg(call.args(), "message");
        if (operation == "message") {
            call.resolve(call.app().show_message_and_wait(dialog));
            return true;
        }
        if (operation == "ask" || operation == "confirm") {
            dialog.choice = MessageDialog::Choice{"OK", "Cancel"};
            call.resolve(call.app().show_message_and_wait(dialog));
            return true;
        }
        return false;
    }
};

class UpdateService : public Service {
public:
    std::string_view name() const override { return "updater"; }

    Result<> initialize(const AppHandle& app) override {
        const auto& settings = app.config().updater;
        if (settings.dangerous_insecure_transport_protocol) return {};
        for (const auto& endpoint : settings.endpoints) {
            if (!endpoint.starts_with("https://")) {
                return fail("The configured updater endpoint must use a secure protocol like `https`.");
            }
        }
        return {};
    }
};

class OpenService : public Service {
public:
    std::string_view name() const override { return "shell"; }
    std::string page_script() const override { return qt::open_page_script(); }

    bool handle(std::string_view operation, const Invocation& call) override {
        if (operation != "open") return false;
        auto path = string_arg(call.args(), "path");
        // With no configured scope, pages may open only web, mail and phone
        // addresses.
        static const std::regex allowed(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
        if (!std::regex_search(path, allowed)) {
            call.reject("the address " + path + " is not allowed to be opened");
            return true;
        }
        if (auto opened = call.app().open(path); !opened) {
            call.reject(opened.error().message);
        } else {
            call.resolve(nullptr);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Service> dialog_service() { return std::make_unique<DialogService>(); }
std::unique_ptr<Service> update_service() { return std::make_unique<UpdateService>(); }
std::unique_ptr<Service> open_service() { return std::make_unique<OpenService>(); }

}  // namespace shell

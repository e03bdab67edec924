// The shell's dialog, update and open services.
#include <shell/service.hpp>

#include "core/open_scope.hpp"
#include "qt/page_scripts.hpp"

namespace shell {
namespace {

class DialogService : public Service {
public:
    std::string_view name() const override { return "dialog"; }
    std::string page_script() const override { return qt::dialog_page_script(); }

    // Both arguments are read before the operation is looked at, so a call with a bad title or
    // message is rejected and reported as handled whatever its operation is. With good arguments
    // an unknown operation returns false, and the call has then been neither resolved nor
    // rejected.
    bool handle(std::string_view operation, const Invocation& call) override {
        const auto args = call.arguments();
        auto title = args.optional_text("title");
        // The comma runs the rejection first and then returns true: a refused call still counts as
        // handled.
        if (!title) return call.reject(title.error().message), true;
        auto message = args.text("message");
        if (!message) return call.reject(message.error().message), true;
        MessageDialog dialog;
        // There are two layers here: the outer result was checked above, and the inner optional is
        // empty when no title was given, which yields an empty title.
        dialog.title = title->value_or("");
        dialog.message = std::move(*message);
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
    explicit UpdateService(UpdaterSettingsCheck check) : check_(std::move(check)) {}

    std::string_view name() const override { return "updater"; }

    // The check given at construction judges the updater settings, and its error becomes the
    // result of starting this service.
    Result<> initialize(const AppHandle& app) override { return check_(app.config().updater); }

private:
    UpdaterSettingsCheck check_;
};

class OpenService : public Service {
public:
    std::string_view name() const override { return "shell"; }
    std::string page_script() const override { return qt::open_page_script(); }

    bool handle(std::string_view operation, const Invocation& call) override {
        if (operation != "open") return false;
        auto path = call.arguments().text("path");
        if (!path) return call.reject(path.error().message), true;
        // The scope is asked before the application is, so a refused address does not reach
        // open().
        if (!default_open_scope_allows(*path)) {
            call.reject("the address " + *path + " is not allowed to be opened");
            return true;
        }
        if (auto opened = call.app().open(*path); !opened) {
            call.reject(opened.error().message);
        } else {
            call.resolve(nullptr);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Service> dialog_service() { return std::make_unique<DialogService>(); }
std::unique_ptr<Service> update_service(UpdaterSettingsCheck check) {
    return std::make_unique<UpdateService>(std::move(check));
}
std::unique_ptr<Service> open_service() { return std::make_unique<OpenService>(); }

}  // namespace shell

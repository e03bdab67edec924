#pragma once

#include <shell/app_handle.hpp>
#include <shell/page_arguments.hpp>
#include <shell/permissions.hpp>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace shell {

// One call from a page. It is answered exactly once: later answers are
// dropped. Safe to answer from any thread.
class Invocation {
public:
    using Responder = std::function<void(bool ok, nlohmann::json payload)>;

    Invocation(AppHandle app, std::string command, nlohmann::json args, CallOrigin origin, Responder responder)
        : app_(std::move(app)),
          command_(std::move(command)),
          args_(std::make_shared<const nlohmann::json>(std::move(args))),
          origin_(std::move(origin)),
          state_(std::make_shared<State>(std::move(responder))) {}

    const AppHandle& app() const { return app_; }
    const std::string& command() const { return command_; }
    const nlohmann::json& args() const { return *args_; }
    // The one way operations read their arguments: checked, never throwing.
    PageArguments arguments() const { return PageArguments(*args_); }
    const CallOrigin& origin() const { return origin_; }

    void resolve(nlohmann::json value) const { state_->answer(true, std::move(value)); }
    void reject(std::string message) const { state_->answer(false, std::move(message)); }

private:
    struct State {
        explicit State(Responder r) : responder(std::move(r)) {}
        void answer(bool ok, nlohmann::json payload) {
            if (answered.exchange(true)) return;
            if (responder) responder(ok, std::move(payload));
        }
        Responder responder;
        std::atomic<bool> answered{false};
    };

    AppHandle app_;
    std::string command_;
    // Shared, so handing a call to a worker never copies what the page sent.
    std::shared_ptr<const nlohmann::json> args_;
    CallOrigin origin_;
    std::shared_ptr<State> state_;
};

// The program's own commands. Called on a worker thread for every checked
// call that is not a shell operation; returns false to decline the command.
using CommandHandler = std::function<bool(const Invocation&)>;

}  // namespace shell

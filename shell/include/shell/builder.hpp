#pragma once

#include <memory>
#include <shell/config.hpp>
#include <shell/events.hpp>
#include <shell/invocation.hpp>
#include <shell/service.hpp>
#include <shell/state_table.hpp>
#include <string>
#include <typeinfo>
#include <vector>

namespace shell {

// Everything the program hands to the shell before it runs.
struct Assembly {
    std::vector<std::unique_ptr<Service>> services;
    StateTable states;
    std::vector<std::string> duplicate_states;  // programming errors, reported by run()
    CommandHandler command_handler;
    PageLoadHandler page_load_handler;
    FirstPaintHandler first_paint_handler;
    SetupHook setup;
    std::vector<WindowEventListener> window_listeners;
    std::vector<std::string> document_scripts;
};

class Builder {
public:
    Builder& service(std::unique_ptr<Service> s) {
        assembly_.services.push_back(std::move(s));
        return *this;
    }
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        if (!assembly_.states.insert<T>(std::move(value)))
            assembly_.duplicate_states.push_back(typeid(T).name());
        return *this;
    }
    Builder& command_handler(CommandHandler h) {
        assembly_.command_handler = std::move(h);
        return *this;
    }
    Builder& on_page_load(PageLoadHandler h) {
        assembly_.page_load_handler = std::move(h);
        return *this;
    }
    Builder& on_first_paint(FirstPaintHandler h) {
        assembly_.first_paint_handler = std::move(h);
        return *this;
    }
    // A script run in the main frame of every page as soon as its document
    // exists, before the page's own scripts.
    Builder& document_script(std::string source) {
        assembly_.document_scripts.push_back(std::move(source));
        return *this;
    }
    Builder& setup(SetupHook h) {
        assembly_.setup = std::move(h);
        return *this;
    }
    Builder& on_window_event(WindowEventListener l) {
        assembly_.window_listeners.push_back(std::move(l));
        return *this;
    }

    // Builds the application and runs its event loop on this thread.
    // Returns the exit code at the end, or why building or running failed.
    Result<int> run(AppConfig config, int argc, char** argv) &&;

private:
    Assembly assembly_;
};

}  // namespace shell

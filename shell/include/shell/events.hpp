#pragma once

#include <functional>
#include <shell/app_handle.hpp>
#include <string>

namespace shell {

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };
    Kind kind = Kind::CloseRequested;

    // Only meaningful for CloseRequested: keeps the window alive.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    // No method clears this, so a later listener given the same event cannot withdraw an earlier
    // refusal.
    bool close_prevented_ = false;
};

struct PageLoadEvent {
    enum class Kind { Started, Finished };
    Kind kind = Kind::Started;
    std::string url;
};

using WindowEventListener = std::function<void(const Window&, WindowEvent&)>;
using PageLoadHandler = std::function<void(const Webview&, const PageLoadEvent&)>;
// Once per window, when the first page that loaded in it has been painted
// on the screen: the moment a start-up is plainly over.
using FirstPaintHandler = std::function<void(const Webview&)>;
using SetupHook = std::function<Result<>(const AppHandle&)>;
using SecondLaunchHandler =
    std::function<void(const AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;

}  // namespace shell

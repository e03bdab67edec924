#pragma once

#include <shell/config.hpp>

// One hidden window on the local start page: the least a shell starts with.
inline shell::AppConfig config_with_window() {
    shell::AppConfig config;
    config.identity = {"ShellTest", "1.2.3", "ru.quorvane.shell-test", "test"};
    shell::WindowConfig window;
    window.label = "main";
    window.local_page = "index.html";
    window.title = "Shell test";
    window.visible = false;
    config.windows.push_back(window);
    return config;
}

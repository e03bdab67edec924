#pragma once

#include <shell/events.hpp>
#include <shell/invocation.hpp>

#include <string>
#include <string_view>

namespace quorvane {

// The page script that sends clicks on links marked data-external="true"
// to open_external instead of navigating the window. Safe to evaluate any
// number of times per document.
const std::string& external_link_hook_script();

// Evaluates the hook on every page-load notification, whatever its kind.
void on_page_load(const shell::Webview& webview, const shell::PageLoadEvent& event);

// The program's one page command; declines every other name.
bool handle_command(const shell::Invocation& call);

// Whether text is an absolute http or https address with a host.
bool is_web_address(std::string_view text);

}  // namespace quorvane

#include "lib/external_links.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane {

const std::string& external_link_hook_script() {
    static const std::string script = R"JS(
(function () {
  if (window.__externalLinksHooked) return;
  window.__externalLinksHooked = true;
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    var link = target.closest('a[data-external="true"]');
    if (!link) return;
    var url = link.href;
    if (!url) return;
    event.preventDefault();
    event.stopPropagation();
    var shell = window.__QUORVANE__;
    if (shell && typeof shell.invoke === 'function') {
      shell.invoke('open_external', { url: url }).catch(function () {});
    }
  }, true);
})();
)JS";
    return script;
}

void on_page_load(const shell::Webview& webview, const shell::PageLoadEvent&) {
    (void)webview.eval(external_link_hook_script());
}

bool is_web_address(std::string_view text) {
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return false;
    std::string scheme(text.substr(0, scheme_end));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    auto rest = text.substr(scheme_end + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    auto host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    if (host.empty() || host.front() == ':') return false;
    // Blanks and control characters would not survive as one address.
    return std::ranges::none_of(text, [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool handle_command(const shell::Invocation& call) {
    if (call.command() != "open_external") return false;
    const auto& args = call.args();
    if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
        call.reject("invalid args `url` for command `open_external`: expected a string");
        return true;
    }
    auto url = args["url"].get<std::string>();
    if (!is_web_address(url)) {
        call.reject("open_external only opens absolute http and https addresses, not: " + url);
        return true;
    }
    if (auto opened = call.app().open(url); !opened) {
        call.reject(opened.error().message);
    } else {
        call.resolve(nullptr);
    }
    return true;
}

}  // namespace quorvane

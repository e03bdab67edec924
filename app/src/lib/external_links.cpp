/*
 * Sends clicks on marked page links out to an opener of web addresses instead of letting them
 * navigate the window. The hook script, evaluated at page load, catches the click and invokes
 * open_external with whatever address the link has. handle_command takes that call, and
 * is_web_address decides on this side, not in the page, whether the text may be opened.
 */
#include "lib/external_links.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace quorvane {

const std::string& external_link_hook_script() {
    // Built once on first use, so the returned reference stays valid. The capture-phase listener
    // (the final true) runs before handlers on the link itself, and closest() finds the link even
    // when the click lands on an element inside it.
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
    // A browser hands over resolved addresses: IDN hosts in punycode, other
    // characters percent-encoded. Text with anything but printable ASCII, such as
    // a right-to-left override that disguises a file name, is refused.
    if (text.empty() || !std::ranges::all_of(text, [](unsigned char c) { return c > 0x20 && c < 0x7f; })) {
        return false;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) return false;
    // No scheme guessing and no default scheme: only absolute addresses.
    const std::string owned(text);
    // With flags 0 "example.com/a" is refused here for want of a scheme.
    if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return false;
    // libcurl allocates the string it hands out, so it is copied before curl_free. An absent part
    // becomes nullopt.
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
        std::string copy(value);
        curl_free(value);
        return copy;
    };
    const auto scheme = part(CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return false;
    const auto host = part(CURLUPART_HOST);
    return host && !host->empty();
}

bool handle_command(const shell::Invocation& call) {
    // False means the name is not ours. From here on every path settles the call once and returns
    // true, refusals included.
    if (call.command() != "open_external") return false;
    auto url = call.arguments().text("url");
    if (!url) {
        call.reject(url.error().message);
        return true;
    }
    if (!is_web_address(*url)) {
        call.reject("open_external only opens absolute http and https addresses, not: " + *url);
        return true;
    }
    if (auto opened = call.app().open(*url); !opened) {
        call.reject(opened.error().message);
    } else {
        call.resolve(nullptr);
    }
    return true;
}

}  // namespace quorvane

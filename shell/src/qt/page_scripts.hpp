#pragma once

#include <string>

namespace shell::qt {

// Defines window.__QUORVANE__: invoke(command, args) → Promise over the web
// channel, and the document's token (see PageDocument). Runs at document
// creation in the top-level document only.
const std::string& bridge_bootstrap_script();

// Wraps `body` so that it runs only in the document with this token.
std::string script_for_document(const std::string& token, const std::string& body);
// Evaluates to true while the document with this token is the one shown.
std::string document_probe_script(const std::string& token);

// The dialog service's replacements of window.alert and window.confirm.
const std::string& dialog_page_script();

// The open service's handling of target="_blank" links.
const std::string& open_page_script();

// Cancels drops that the page leaves alone: the browser would otherwise show
// the dropped file or address in place of the page. Runs in every frame.
const std::string& drop_guard_script();

}  // namespace shell::qt

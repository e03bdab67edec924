#pragma once

// Failures of the update service's HTTP client. The display texts are fixed;
// libcurl's own description is kept apart, for diagnostics only.

#include <optional>
#include <string>

namespace quorvane::updates::http {

enum class HttpErrorKind {
    Builder,    // the client or request could not be set up
    Request,    // no response: connection, TLS, proxy or protocol failure
    Redirect,   // a redirect could not be followed (too many, bad target)
    Body,       // the response body could not be read to its end
    Decode,     // the body was read but is not what was expected (not JSON)
    TooLarge,   // the body is announced or grows past the caller's ceiling
    Cancelled,  // the caller asked to stop
};

struct HttpError {
    HttpErrorKind kind;
    std::optional<std::string> url;  // the URL being fetched when it failed
    std::string detail;              // libcurl's description; not shown to users

    // "error sending request for url (http://...)" and the like.
    std::string display_text() const;
};

}  // namespace quorvane::updates::http

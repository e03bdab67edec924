/*
 * Builds an error's display text from a fixed phrase for its kind plus the URL, if one is set;
 * detail stays out of the text.
 */
#include "updates/http/http_error.hpp"

namespace quorvane::updates::http {
namespace {

const char* kind_text(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::Builder:
            return "builder error";
        case HttpErrorKind::Request:
            return "error sending request";
        case HttpErrorKind::Redirect:
            return "error following redirect";
        case HttpErrorKind::Body:
            return "request or response body error";
        case HttpErrorKind::Decode:
            return "error decoding response body";
        case HttpErrorKind::TooLarge:
            return "response body too large";
        case HttpErrorKind::Cancelled:
            return "request cancelled";
    }
    // Reached only if kind holds a value outside the enumerators. The switch has no default, so
    // compilers can warn when a new kind lacks a phrase.
    return "builder error";
}

}  // namespace

std::string HttpError::display_text() const {
    std::string text = kind_text(kind);
    if (url) text += " for url (" + *url + ")";
    return text;
}

}  // namespace quorvane::updates::http

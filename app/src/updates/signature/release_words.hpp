#pragma once

// The words a package's signature uses to name the release it was made
// for. minisign binds its trusted comment to the signature, so these words
// are as trustworthy as the package bytes; the client compares them with
// what the manifest offers, so that a genuine package of another version,
// product or platform cannot be passed off as the offered one.
//
// The comment is a list of `key:value` fields separated by tabs (as the
// release tool writes them) or blanks, for example
//   timestamp:1700000000	file:setup.exe	product:ru.quorvane.desktop
//   platform:windows-x86_64-nsis	version:0.2.0	hashed
// Fields without a colon (minisign's own "hashed") carry no word.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updates {

// What the offer says the package is.
struct ExpectedRelease {
    std::string product_name;  // only for the texts, e.g. "Quorvane"
    std::string product;       // the program's identifier
    std::string platform;      // the manifest's platform key the package came from
    std::string version;       // the offered version, canonical form
    // For a delta: the running version, which it must start from. None:
    // the full package, whose signature must not name a base at all.
    std::optional<std::string> from;
};

// The comment's fields by key; a key named twice makes the comment
// ambiguous, which is reported as the key's name.
std::expected<std::map<std::string, std::string, std::less<>>, std::string> trusted_comment_fields(
    std::string_view comment);

// Success when the comment names exactly the expected release; otherwise the
// English text that tells the user what the signature is for instead.
std::expected<void, std::string> check_release_words(std::string_view trusted_comment,
                                                     const ExpectedRelease& expected);

}  // namespace quorvane::updates

/*
 * Parses version texts, writes them back and puts them in order. A Reader walks the text once:
 * three numbers with dots, then an optional pre-release list after '-', then optional build
 * metadata after '+', and whatever is left over is an error. Identifiers are stored as text, not
 * as numbers, so they have no size limit and print as they were written. Ordering works on the
 * parsed parts, from the major number down to the build metadata, and stops at the first
 * difference.
 */
#include "updates/check/semantic_version.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace quorvane::updates {
namespace {

// Keeps messages printable: bytes outside 0x20 to 0x7E are shown in hex. Of a multi-byte UTF-8
// character only the byte at hand is named, so "é" is reported as 0xC3.
std::string describe_character(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Holds a view, so the text must outlive it. A failed read may leave the position in mid-text, and
// parsing ends there.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    // Must not be called at the end: it reads the text without a bounds check.
    char peek() const { return text_[position_]; }
    void advance() { ++position_; }

    std::expected<std::uint64_t, std::string> number(const char* what) {
        if (at_end()) return std::unexpected(std::string("unexpected end of input while parsing ") + what);
        if (!is_digit(peek())) {
            return std::unexpected("unexpected character " + describe_character(peek()) + " while parsing " +
                                   what);
        }
        std::size_t start = position_;
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            auto digit = static_cast<std::uint64_t>(peek() - '0');
            // Tests before multiplying, since unsigned overflow would wrap silently. With value
            // 1844674407370955161, a next digit of 5 still fits and gives the 64-bit maximum,
            // while 6 lowers the limit to 1844674407370955160 and is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return std::unexpected(std::string("value of ") + what + " exceeds the 64-bit range");
            }
            value = value * 10 + digit;
            advance();
        }
        // A lone "0" passes and "01" does not. The test needs the length, so it follows the loop,
        // and a number too large is reported as that first.
        if (position_ - start > 1 && text_[start] == '0') {
            return std::unexpected(std::string("invalid leading zero in ") + what);
        }
        return value;
    }

    std::expected<void, std::string> dot_after(const char* what) {
        if (at_end())
            return std::unexpected(std::string("unexpected end of input after ") + what + ", expected '.'");
        if (peek() != '.') {
            return std::unexpected("unexpected character " + describe_character(peek()) + " after " + what +
                                   ", expected '.'");
        }
        advance();
        return {};
    }

    // Dot-separated identifiers up to the end or to `stop`.
    std::expected<std::vector<std::string>, std::string> identifiers(const char* what, char stop,
                                                                     bool forbid_leading_zero) {
        std::vector<std::string> result;
        while (true) {
            std::size_t start = position_;
            while (!at_end() && is_identifier_character(peek())) advance();
            std::string_view identifier = text_.substr(start, position_ - start);
            // Nothing was read: either a foreign character stands here, or the segment is empty,
            // as in "1.0.0-" or "1.0.0-a..b".
            if (identifier.empty()) {
                if (!at_end() && peek() != '.' && peek() != stop) {
                    return std::unexpected("unexpected character " + describe_character(peek()) + " in " +
                                           what);
                }
                return std::unexpected(std::string("empty identifier segment in ") + what);
            }
            // Applies to numbers only: with the flag set "01" is refused, while "0" and "0a" pass.
            if (forbid_leading_zero && identifier.size() > 1 && identifier[0] == '0' &&
                is_all_digits(identifier)) {
                return std::unexpected(std::string("invalid leading zero in ") + what);
            }
            result.emplace_back(identifier);
            // `stop` is left unread, as the caller uses it to see that build metadata follows.
            if (at_end() || peek() == stop) return result;
            if (peek() != '.') {
                return std::unexpected("unexpected character " + describe_character(peek()) + " in " + what);
            }
            advance();
        }
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// Compares two all-digit texts by value, without a size limit.
std::strong_ordering compare_numeric(std::string_view left, std::string_view right) {
    // Keeps the last character, so "000" becomes "0" and not an empty text.
    auto strip = [](std::string_view text) {
        while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
        return text;
    };
    std::string_view a = strip(left);
    std::string_view b = strip(right);
    // Without leading zeros the longer number is the larger, so "10" beats "9". At equal length,
    // text order is the order by value.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

// Pre-release identifiers and build metadata order alike: all-digit ones by
// value and before the others, the others by text. Build metadata may have
// leading zeros, and "01" names the same build as "1": ordering them by
// text would offer a build as its own update.
std::strong_ordering compare_identifier(const std::string& left, const std::string& right) {
    bool left_numeric = is_all_digits(left);
    bool right_numeric = is_all_digits(right);
    if (left_numeric && right_numeric) return compare_numeric(left, right);
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

// The first differing pair decides, and otherwise the longer list wins: alpha ranks below alpha.1,
// and an empty list below any other.
std::strong_ordering compare_identifier_lists(const std::vector<std::string>& left,
                                              const std::vector<std::string>& right) {
    std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifier(left[i], right[i]); order != 0) return order;
    }
    return left.size() <=> right.size();
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '.';
        text += parts[i];
    }
    return text;
}

}  // namespace

// Identifiers keep their leading zeros, so 1.0.0+01 and 1.0.0+1 print differently although they
// compare as equal.
std::string SemanticVersion::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) text += "-" + join(pre_release);
    if (!build.empty()) text += "+" + join(build);
    return text;
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("empty string, expected a semantic version"));
    Reader reader(text);
    SemanticVersion version;

    auto major = reader.number("major version number");
    if (!major) return std::unexpected(major.error());
    if (auto dot = reader.dot_after("major version number"); !dot) return std::unexpected(dot.error());
    auto minor = reader.number("minor version number");
    if (!minor) return std::unexpected(minor.error());
    if (auto dot = reader.dot_after("minor version number"); !dot) return std::unexpected(dot.error());
    auto patch = reader.number("patch version number");
    if (!patch) return std::unexpected(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;

    // "1.0.0-rc.1+5" gives pre_release {"rc", "1"}, stops at '+', then gives build {"5"}. In
    // "1.0.0+a-b" the character here is '+', so this step is skipped and the later '-' belongs to
    // the build identifier.
    if (!reader.at_end() && reader.peek() == '-') {
        reader.advance();
        auto identifiers = reader.identifiers("pre-release identifier", '+', true);
        if (!identifiers) return std::unexpected(identifiers.error());
        version.pre_release = std::move(*identifiers);
    }
    if (!reader.at_end() && reader.peek() == '+') {
        reader.advance();
        auto identifiers = reader.identifiers("build metadata", '\0', false);
        if (!identifiers) return std::unexpected(identifiers.error());
        version.build = std::move(*identifiers);
    }
    if (!reader.at_end()) {
        return std::unexpected("unexpected character " + describe_character(reader.peek()) +
                               " after patch version number");
    }
    return version;
}

// "vv1.2.3" is accepted, "V1.2.3" is not, and "v" alone fails as an empty string.
std::expected<SemanticVersion, std::string> parse_version_lenient_prefix(std::string_view text) {
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return parse_semantic_version(text);
}

std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right) {
    if (auto order = left.major <=> right.major; order != 0) return order;
    if (auto order = left.minor <=> right.minor; order != 0) return order;
    if (auto order = left.patch <=> right.patch; order != 0) return order;

    // A pre-release ranks below the release it precedes.
    if (left.pre_release.empty() != right.pre_release.empty()) {
        // The list rule would say the opposite, since it ranks an empty list lowest, so this case
        // is settled before the lists are compared.
        return left.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto order = compare_identifier_lists(left.pre_release, right.pre_release); order != 0) return order;
    // Here an empty list does rank lowest: 1.0.0 < 1.0.0+1 < 1.0.0+2.
    return compare_identifier_lists(left.build, right.build);
}

}  // namespace quorvane::updates

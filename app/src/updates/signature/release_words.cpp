#include "updates/signature/release_words.hpp"

namespace quorvane::updates {
namespace {

using Fields = std::map<std::string, std::string, std::less<>>;

bool is_separator(char c) { return c == '\t' || c == ' '; }

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

std::string missing_word(std::string_view key) {
    return "The signature does not name the release it was made for (no `" + std::string(key) +
           ":` in its trusted comment), so it cannot vouch for this update";
}

std::expected<std::string, std::string> word(const Fields& fields, std::string_view key) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty()) return refuse(missing_word(key));
    return found->second;
}

std::expected<void, std::string> check_base(const Fields& fields, const ExpectedRelease& expected) {
    const auto found = fields.find(std::string_view("from"));
    if (!expected.from) {
        if (found == fields.end()) return {};
        return refuse("The signature is for a delta package from " + expected.product_name + " " +
                      found->second + ", not for the full package of " + expected.version);
    }
    if (found == fields.end() || found->second.empty()) return refuse(missing_word("from"));
    if (found->second != *expected.from)
        return refuse("The signature is for a delta package from " + expected.product_name + " " +
                      found->second + ", not from the running " + *expected.from);
    return {};
}

}  // namespace

std::expected<Fields, std::string> trusted_comment_fields(std::string_view comment) {
    Fields fields;
    std::size_t at = 0;
    while (at < comment.size()) {
        if (is_separator(comment[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < comment.size() && !is_separator(comment[end])) ++end;
        const std::string_view field = comment.substr(at, end - at);
        at = end;
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key(field.substr(0, colon));
        if (!fields.emplace(key, std::string(field.substr(colon + 1))).second) return refuse(key);
    }
    return fields;
}

std::expected<void, std::string> check_release_words(std::string_view trusted_comment,
                                                     const ExpectedRelease& expected) {
    const auto fields = trusted_comment_fields(trusted_comment);
    if (!fields)
        return refuse("The signature names `" + fields.error() +
                      ":` more than once in its trusted comment, so it cannot vouch for this update");

    const auto version = word(*fields, "version");
    if (!version) return std::unexpected(version.error());
    if (*version != expected.version)
        return refuse("The signature is for " + expected.product_name + " " + *version +
                      ", not for the offered " + expected.version);

    const auto product = word(*fields, "product");
    if (!product) return std::unexpected(product.error());
    if (*product != expected.product)
        return refuse("The signature is for the product " + *product + ", not for " + expected.product);

    const auto platform = word(*fields, "platform");
    if (!platform) return std::unexpected(platform.error());
    if (*platform != expected.platform)
        return refuse("The signature is for the platform " + *platform + ", not for " + expected.platform);

    return check_base(*fields, expected);
}

}  // namespace quorvane::updates

/*
 * Cuts one trailing "{?dns}" from the template and returns a copy; a template without it comes
 * back unchanged.
 */
#include "updates/http/dns_over_https_url.hpp"

namespace quorvane::updates::http {

std::string dns_over_https_url(std::string_view url_template) {
    static constexpr std::string_view variable = "{?dns}";
    if (url_template.ends_with(variable)) url_template.remove_suffix(variable.size());
    return std::string(url_template);
}

}  // namespace quorvane::updates::http

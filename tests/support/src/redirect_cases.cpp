/*
 * Sets up a plain and a TLS server whose redirects lead to one target path, and lists the cases a
 * client must handle: chains of various lengths and statuses, a change of scheme in both
 * directions and a jump to ftp. Each case carries its start address and either no error or the
 * exact text expected.
 */
#include "quorvane/testing/redirect_cases.hpp"

#include <utility>

namespace quorvane::testing {

// The path must begin with a slash, because it is appended straight to the ftp host.
RedirectServers::RedirectServers(std::string target_path) : target_path_(std::move(target_path)) {
    const std::string plain_target = plain_.url(target_path_);
    const std::string ftp_target = "ftp://127.0.0.1" + target_path_;
    // The handlers copy their target, since they run after the constructor's locals are gone.
    plain_.handle("/to-ftp", [ftp_target](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(ftp_target);
    });
    secure_.handle("/to-http", [plain_target](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain_target);
    });
    // Status and length form the path, so chains do not collide: `chain(10, 302)` starts at
    // "/302-10".
    const auto chain = [this, &plain_target](int hops, int status) {
        return plain_.serve_redirect_chain("/" + std::to_string(status) + "-" + std::to_string(hops), hops,
                                           plain_target, status);
    };
    const auto followed = [](const std::string& url) {
        return "error following redirect for url (" + url + ")";
    };
    // Ten hops are the most that may succeed; at eleven the error names the address that was not
    // followed.
    cases_ = {
        {"one 301", chain(1, 301), false, Landing::Plain, std::nullopt},
        {"one 303", chain(1, 303), false, Landing::Plain, std::nullopt},
        {"one 307", chain(1, 307), false, Landing::Plain, std::nullopt},
        {"one 308", chain(1, 308), false, Landing::Plain, std::nullopt},
        {"ten", chain(10, 302), false, Landing::Plain, std::nullopt},
        {"three hops to https", plain_.serve_redirect_chain("/to-https", 3, secure_.url(target_path_)), false,
         Landing::Secure, std::nullopt},
        {"eleven", chain(11, 302), false, Landing::Plain, followed(plain_target)},
        {"to ftp", plain_.url("/to-ftp"), false, Landing::Plain, followed(ftp_target)},
        {"from https to http", secure_.url("/to-http"), false, Landing::Plain, followed(plain_target)},
        {"from https to http, allowed", secure_.url("/to-http"), true, Landing::Plain, std::nullopt},
    };
}

// For a refused redirect this tells whether the client went to the plain target all the same.
// Cases that land on the same server share its count.
std::size_t RedirectServers::arrivals(const RedirectCase& c) const {
    return (c.lands_on == Landing::Secure ? secure_ : plain_).count_requests(target_path_);
}

}  // namespace quorvane::testing

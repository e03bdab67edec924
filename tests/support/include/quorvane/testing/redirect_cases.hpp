#pragma once

// Redirects an update request meets on its way, and how each must end: up
// to ten of any redirecting status are followed, on to https too; the
// eleventh, one to a scheme the road does not speak, and one from https to
// http without the insecure-transport setting end the request with an Http
// error naming the address it was sent to. The check and the download both
// run every case against their own step.
//
//   RedirectServers servers("/latest.json");
//   serve(servers.plain(), "/latest.json");   // what the step fetches, on both servers
//   serve(servers.secure(), "/latest.json");
//   for (const RedirectCase& c : servers.cases()) {
//       const std::size_t before = servers.arrivals(c);
//       auto result = fetch(c.url, c.allow_insecure_transport);
//       // c.error: that error, and servers.arrivals(c) == before;
//       // else what c.lands_on serves, asked for once
//   }

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/testing/local_server.hpp"

namespace quorvane::testing {

enum class Landing { Plain, Secure };

struct RedirectCase {
    std::string name;
    std::string url;  // where the request starts
    bool allow_insecure_transport = false;
    Landing lands_on = Landing::Plain;  // the server whose target the redirects lead to
    std::optional<std::string> error;   // none: the target arrives
};

class RedirectServers {
public:
    explicit RedirectServers(std::string target_path);

    LocalServer& plain() { return plain_; }
    LocalServer& secure() { return secure_; }
    const std::vector<RedirectCase>& cases() const { return cases_; }
    // How often the target was asked of the server the case leads to.
    std::size_t arrivals(const RedirectCase& c) const;

private:
    std::string target_path_;
    LocalServer plain_;
    LocalServer secure_{Transport::Https};
    std::vector<RedirectCase> cases_;
};

}  // namespace quorvane::testing

#pragma once

// Servers that would hold an update transfer forever or fill memory, each
// on its own loopback port, and how a client with a connect time-out, a
// stall watch and a body ceiling (the limits below) must end against each.
// The check and the download share one client; both run every case.
//
//   HostileServers servers;
//   for (const HostileCase& c : servers.cases()) {
//       settings.limits = HostileServers::limits(settings.limits);
//       auto result = fetch(c.url);  // ends as c.end says, long before a minute
//   }

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvane/testing/local_server.hpp"
#include "quorvane/testing/raw_tcp_responder.hpp"

namespace quorvane::testing {

enum class HostileEnd {
    NoAnswer,       // "error sending request for url (<url>)"
    BodyBroken,     // "request or response body error for url (<url>)"
    PastTheCeiling  // refused as too large before more than the ceiling is kept
};

struct HostileCase {
    std::string name;
    std::string url;
    HostileEnd end;
};

class HostileServers {
public:
    static constexpr std::chrono::milliseconds connect_timeout{300};
    static constexpr std::chrono::milliseconds stall_window{400};
    static constexpr std::uint64_t stall_minimum_bytes = 64;
    // The body ceiling the cases expect: larger than anything a case sends
    // before it ends, smaller than what the endless ones would send.
    static constexpr std::uint64_t ceiling = 1u << 20;

    HostileServers();

    std::vector<HostileCase> cases() const;

private:
    LocalServer endless_;
    UnansweredListener unanswered_;
    RawTcpResponder silent_;
    RawTcpResponder status_line_only_;
    RawTcpResponder body_stops_;
    RawTcpResponder dripping_;
    RawTcpResponder announces_ten_gib_;
    RawTcpResponder announces_most_;
};

}  // namespace quorvane::testing

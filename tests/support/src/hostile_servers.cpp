/*
 * Runs servers that misbehave in nine ways and pairs each address with the way a fetch from it has
 * to end. Raw scripts cover the stalled and short answers, a LocalServer the endless ones. The
 * addresses work only while the HostileServers object lives.
 */
#include "quorvane/testing/hostile_servers.hpp"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// Sends 2 + 2000 of the 100000 announced bytes over at least 2000 × 50 ms = 100 s. Data keeps
// arriving, so a limit on the silence between two reads need not trip.
std::vector<RawStep> drip_script() {
    std::vector<RawStep> drip{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nMZ")};
    for (int i = 0; i < 2000; ++i) drip.push_back(RawStep::send_after(50ms, "x"));
    return drip;
}

}  // namespace

HostileServers::HostileServers()
    : silent_({RawStep::stay_silent()}),
      status_line_only_({RawStep::send("HTTP/1.1 200 OK\r\n"), RawStep::stay_silent()}),
      body_stops_(
          {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nMZab"), RawStep::stay_silent()}),
      dripping_(drip_script()),
      announces_ten_gib_({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\nMZ"),
                          RawStep::stay_silent()}),
      announces_most_({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nMZ"),
                       RawStep::stay_silent()}) {
    endless_.serve_endless("/endless");
    // 10ull << 30 is 10737418240, the length announces_ten_gib_ also names; here the body really
    // keeps coming.
    endless_.serve_endless("/announced", 10ull << 30);
}

std::vector<HostileCase> HostileServers::cases() const {
    return {
        {"never ends", endless_.url("/endless"), HostileEnd::PastTheCeiling},
        {"announces 10 GiB and never ends", endless_.url("/announced"), HostileEnd::PastTheCeiling},
        {"announces 10 GiB and sends two bytes", announces_ten_gib_.url("/p"), HostileEnd::PastTheCeiling},
        // More than any disk holds: the ceiling answers, not the free space.
        {"announces the largest length there is", announces_most_.url("/p"), HostileEnd::PastTheCeiling},
        {"never connects", unanswered_.url("/p"), HostileEnd::NoAnswer},
        {"accepts and never answers", silent_.url("/p"), HostileEnd::NoAnswer},
        {"sends only a status line", status_line_only_.url("/p"), HostileEnd::NoAnswer},
        {"stops in the body", body_stops_.url("/p"), HostileEnd::BodyBroken},
        {"drips a byte at a time", dripping_.url("/p"), HostileEnd::BodyBroken},
    };
}

}  // namespace quorvane::testing

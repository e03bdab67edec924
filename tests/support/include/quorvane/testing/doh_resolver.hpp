#pragma once

// A DNS-over-HTTPS resolver on 127.0.0.1 (RFC 8484 POST, wire format) for
// the update client's tests. It gives the A record 127.0.0.1 for the names
// it knows, no records for their other types, NXDOMAIN for every other name
// and FORMERR for a malformed question, and counts the questions. It can be
// told to go quiet (take questions and answer none until told otherwise) or
// to answer late, as a filter or a slow link would make it.

#include <atomic>
#include <chrono>
#include <memory>
#include <quorvane/testing/local_server.hpp>
#include <set>
#include <string>

namespace quorvane::testing {

// The answer to one DNS question in wire format, from the names known.
std::string dns_answer(const std::string& query, const std::set<std::string>& known_names);

class DohResolver {
public:
    explicit DohResolver(std::set<std::string> known_names);
    ~DohResolver();
    DohResolver(const DohResolver&) = delete;
    DohResolver& operator=(const DohResolver&) = delete;

    std::string url() const { return server_.url("/dns-query"); }
    int questions() const { return state_->questions.load(); }
    // Quiet: questions are taken and held unanswered until this is undone.
    void go_quiet(bool quiet) { state_->quiet = quiet; }
    // Every answer waits this long first.
    void answer_after(std::chrono::milliseconds delay) { state_->delay_ms = delay.count(); }

private:
    struct State {
        std::set<std::string> known_names;
        std::atomic<int> questions{0};
        std::atomic<bool> quiet{false};
        std::atomic<long long> delay_ms{0};
        std::atomic<bool> closing{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    LocalServer server_{Transport::Https};
};

}  // namespace quorvane::testing

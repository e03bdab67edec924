/*
 * Answers DNS questions sent over HTTP: the handler waits as the shared state tells it to, then
 * turns the request body into a wire-format reply in which known names resolve to 127.0.0.1. The
 * handler keeps its own copy of `state_`, through which later changes and the destructor reach a
 * request that is still waiting.
 */
#include "quorvane/testing/doh_resolver.hpp"

#include <algorithm>
#include <thread>

namespace quorvane::testing {

std::string dns_answer(const std::string& query, const std::set<std::string>& known_names) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(query[at]); };
    std::string answer = query.substr(0, std::min<std::size_t>(query.size(), 2));
    answer.resize(2, '\0');
    std::size_t at = 12;
    std::string name;
    while (at < query.size() && byte(at) != 0 && byte(at) < 64 && at + 1 + byte(at) <= query.size()) {
        if (!name.empty()) name += '.';
        name += query.substr(at + 1, byte(at));
        at += 1 + byte(at);
    }
    // The closing zero, type and class take five bytes; without them the reply is a bare header
    // with code 1, format error.
    if (query.size() < 12 || at + 5 > query.size() || byte(at) != 0) {
        return answer + std::string("\x81\x81\0\0\0\0\0\0\0\0", 10);
    }
    const std::string question = query.substr(12, at + 5 - 12);
    const bool known = known_names.contains(name);
    const bool type_a = byte(at + 1) == 0 && byte(at + 2) == 1;
    answer += known ? std::string("\x81\x80", 2) : std::string("\x81\x83", 2);
    // A known name asked for another type, such as AAAA, gets success with no records, not "no
    // such name".
    answer += std::string("\0\x01\0", 3) + (known && type_a ? '\x01' : '\0') + std::string(4, '\0');
    answer += question;
    // The name is a pointer to offset 12, where the question starts; the record lives 60 seconds.
    if (known && type_a) answer += std::string("\xc0\x0c\0\x01\0\x01\0\0\0\x3c\0\x04\x7f\0\0\x01", 16);
    return answer;
}

DohResolver::DohResolver(std::set<std::string> known_names) {
    state_->known_names = std::move(known_names);
    server_.handle(
        "/dns-query", [state = state_](const httplib::Request& request, httplib::Response& response) {
            ++state->questions;
            const auto delay = std::chrono::milliseconds(state->delay_ms.load());
            const auto answer_at = std::chrono::steady_clock::now() + delay;
            while ((state->quiet || std::chrono::steady_clock::now() < answer_at) && !state->closing)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content(dns_answer(request.body, state->known_names), "application/dns-message");
        });
}

// Ends the handler's wait, even a quiet one, at its next 10 ms check.
DohResolver::~DohResolver() { state_->closing = true; }

}  // namespace quorvane::testing

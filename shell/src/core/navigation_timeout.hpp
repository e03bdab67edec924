#pragma once

#include <compare>
#include <cstdint>

namespace shell::detail {

// Which document the main frame shows, as far as telling a new one from the
// old one goes: the window reads it from the engine's session history (its
// length and the newest commit time of its entries), which changes when, and
// only when, a navigation commits a document into the frame.
struct CommittedDocument {
    int history_length = 0;
    std::int64_t newest_commit_ms = 0;

    auto operator<=>(const CommittedDocument&) const = default;
};

// Decides whether a main-frame navigation that has run for the whole bound
// without an answer is to be given up. A navigation that committed is never
// given up, however long its page then takes to load the rest; neither is one
// to a local page, which never waits on the network.
class NavigationTimeout {
public:
    enum class Target { local, remote };

    // The window's main frame starts a navigation while showing `shown`.
    void started(Target target, CommittedDocument shown);
    // The navigation finished, failed or was stopped: there is nothing to wait
    // for any more.
    void finished();
    // The bound has passed since the last start, and the main frame now shows
    // `shown`. True when the navigation is still waiting for its first answer
    // and must be given up; the machine then waits for nothing.
    bool expired(CommittedDocument shown);

    // Whether the navigation still waits for its first answer while the main
    // frame shows `shown`; unlike expired(), this only looks.
    bool awaiting_answer(CommittedDocument shown) const;

    bool waiting() const { return waiting_; }

private:
    bool waiting_ = false;
    CommittedDocument shown_at_start_;
};

}  // namespace shell::detail

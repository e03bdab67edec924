#pragma once

// The window that shows an accepted update's download and lets the user
// stop it. Reaches the screen only through the shell's progress window.

#include <cstdint>
#include <functional>
#include <optional>
#include <shell/app_handle.hpp>
#include <string>

#include "updates/download/download_to_file.hpp"

namespace quorvane::updates {

// "12,3 из 98,0 МБ" with a known total, "12,3 МБ" without; МБ = 2^20 bytes,
// rounded down to a tenth, so the total is never shown as reached early.
std::string download_size_text(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// The view while `downloaded` of `total` bytes have arrived.
shell::ProgressView download_view(const std::string& version, std::uint64_t downloaded,
                                  std::optional<std::uint64_t> total);
// The view while the signature is checked, keeping the bar where it was.
shell::ProgressView verification_view(shell::ProgressView last);
// The view while the next attempt is waited for, keeping the bar where it was.
shell::ProgressView retry_view(shell::ProgressView last, const RetryNotice& notice);
// The view while a name is looked up or the server is connected to,
// keeping the bar where it was.
shell::ProgressView connection_view(shell::ProgressView last, const TransportWait& wait);

class DownloadProgressWindow {
public:
    // Opens the window at once. on_cancel runs on the event-loop thread
    // when the user presses "Отмена" or closes the window.
    DownloadProgressWindow(shell::AppHandle app, std::string version, std::function<void()> on_cancel);
    ~DownloadProgressWindow();
    DownloadProgressWindow(const DownloadProgressWindow&) = delete;
    DownloadProgressWindow& operator=(const DownloadProgressWindow&) = delete;

    // Counts a received piece; the window is told only when what it shows
    // changes, not for each of thousands of pieces.
    void add_piece(std::uint64_t length, std::optional<std::uint64_t> total);
    void verifying();
    // The download goes on from `held` bytes, or again from 0.
    void restart_at(std::uint64_t held, std::optional<std::uint64_t> total);
    void retrying(const RetryNotice& notice);
    // Says what the download waits for before any of the package arrives.
    void waiting(const TransportWait& wait);

private:
    void show(shell::ProgressView view);

    shell::AppHandle app_;
    std::string version_;
    shell::ProgressWindowId id_;
    std::uint64_t downloaded_ = 0;
    shell::ProgressView shown_;
};

}  // namespace quorvane::updates

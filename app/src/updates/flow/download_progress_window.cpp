/*
 * Turns download events into progress views and sends the shell only a view that differs from the
 * last one. The download view is built afresh from the byte counts, while the others take the last
 * view and replace its message, so bar and detail stay. The window object keeps the last view and
 * the running count; every event derives a new view from these and passes through show(). The
 * object takes no lock, so its calls must not overlap.
 */
#include "updates/flow/download_progress_window.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "updates/flow/progress_reporter.hpp"

namespace quorvane::updates {
namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;
constexpr std::string_view connecting_text = "Подключение к серверу обновлений…";
constexpr std::string_view resolver_change_text = "Сервер имён не отвечает, пробуем другой…";

// Cuts to a tenth rather than rounding: 1572864 bytes give "1,5", one byte less gives "1,4". The
// remainder is below 2^20, so multiplying it by ten cannot overflow and the digit stays within 0
// to 9.
std::string tenths_text(std::uint64_t bytes) {
    return std::to_string(bytes / mebibyte) + "," + std::to_string(bytes % mebibyte * 10 / mebibyte);
}

shell::ProgressView base_view() {
    return {.title = "Обновление Quorvane",
            .message = {},
            .percent = std::nullopt,
            .detail = {},
            .cancel_label = "Отмена"};
}

}  // namespace

std::string download_size_text(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total) return tenths_text(downloaded) + " МБ";
    return tenths_text(downloaded) + " из " + tenths_text(*total) + " МБ";
}

shell::ProgressView download_view(const std::string& version, std::uint64_t downloaded,
                                  std::optional<std::uint64_t> total) {
    shell::ProgressView view = base_view();
    view.message = "Загрузка обновления Quorvane " + version + "…";
    // A total of 0 is treated like an unknown one, which also keeps the division below from
    // dividing by zero.
    if (total && *total > 0) {
        // Multiplying first keeps the precision: 3 of 8 bytes is 300 / 8 = 37. Counting 9 of 8
        // gives 112, which is capped at 100.
        view.percent =
            static_cast<int>(std::min<std::uint64_t>(saturating_multiply(downloaded, 100) / *total, 100));
        view.detail = download_size_text(downloaded, total);
    } else {
        view.detail = download_size_text(downloaded, std::nullopt);
    }
    return view;
}

shell::ProgressView verification_view(shell::ProgressView last) {
    last.message = "Проверка подписи…";
    return last;
}

shell::ProgressView retry_view(shell::ProgressView last, const RetryNotice& notice) {
    const std::string wait = "Повтор через " + std::to_string(notice.left.count()) + " с…";
    if (notice.cause == RetryCause::ServerError)
        last.message = "Сервер ответил ошибкой " + std::to_string(notice.status) + ". " + wait;
    else
        last.message = "Соединение прервано. " + wait;
    return last;
}

shell::ProgressView connection_view(shell::ProgressView last, const TransportWait& wait) {
    switch (wait.kind) {
        case TransportWait::Kind::LookingUp:
            // Asking the next resolver is what the change of resolver says.
            if (last.message != resolver_change_text) last.message = connecting_text;
            break;
        case TransportWait::Kind::Connecting:
            last.message = connecting_text;
            break;
        // LookingUp compares against this text, so it stays through the next lookup until another
        // kind of wait replaces it.
        case TransportWait::Kind::ResolverFailed:
            last.message = resolver_change_text;
            break;
        case TransportWait::Kind::NoResolver:
            last.message = "Ни один сервер имён не отвечает.";
            break;
        case TransportWait::Kind::StillWaiting:
            last.message = wait.resolver.empty() ? "Сервер обновлений долго не отвечает, ждём…"
                                                 : "Сервер имён долго не отвечает, ждём…";
            break;
    }
    return last;
}

DownloadProgressWindow::DownloadProgressWindow(shell::AppHandle app, std::string version,
                                               std::function<void()> on_cancel)
    : app_(std::move(app)), version_(std::move(version)) {
    // Stored before the window opens, so the first event is compared with what is on screen.
    shown_ = base_view();
    // Nothing arrives before the connection is made.
    shown_.message = connecting_text;
    id_ = app_.open_progress(shown_, std::move(on_cancel));
}

DownloadProgressWindow::~DownloadProgressWindow() { app_.close_progress(id_); }

void DownloadProgressWindow::add_piece(std::uint64_t length, std::optional<std::uint64_t> total) {
    downloaded_ = saturating_add(downloaded_, length);
    show(download_view(version_, downloaded_, total));
}

void DownloadProgressWindow::restart_at(std::uint64_t held, std::optional<std::uint64_t> total) {
    // Replaces the count instead of adding to it, so bytes held from an earlier attempt are not
    // counted twice.
    downloaded_ = held;
    show(download_view(version_, downloaded_, total));
}

void DownloadProgressWindow::retrying(const RetryNotice& notice) { show(retry_view(shown_, notice)); }

void DownloadProgressWindow::waiting(const TransportWait& wait) { show(connection_view(shown_, wait)); }

void DownloadProgressWindow::verifying() { show(verification_view(shown_)); }

void DownloadProgressWindow::show(shell::ProgressView view) {
    // With a known total of 98 MiB, about six 16 KiB pieces pass before the tenth changes; those
    // between yield an equal view and end here.
    if (view == shown_) return;
    // Copied before the move below, which may leave `view` empty.
    shown_ = view;
    app_.update_progress(id_, std::move(view));
}

}  // namespace quorvane::updates

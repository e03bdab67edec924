/*
 * Checks what the download window says at each stage of an update, and who wins when a cancel
 * meets the hand-off. A view starts from byte counts in download_view; the retry, connection and
 * verification functions then take the last view and return one with a new message, keeping title,
 * cancel label, bar and size text. The connection messages also depend on what came before, so
 * those waits are fed through one after another. The cancellation test covers a single update
 * first and then the shared state that refuses new updates once quitting has begun.
 */
#include "updates/flow/download_progress_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "updates/flow/update_cancellation.hpp"
#include "updates/flow/update_check_state.hpp"

namespace quorvane::updates {
namespace {

constexpr std::uint64_t mib = 1024 * 1024;

TEST(DownloadProgressTexts, SizesInTenthsOfAMebibyteWithADecimalComma) {
    struct Case {
        std::uint64_t downloaded;
        std::optional<std::uint64_t> total;
        std::string text;
    };
    // Tenths are cut off, not rounded. In the second row 3 * mib / 10 gives 314572, a fraction
    // below three tenths, so the extra byte is what lifts the text from 12,2 to 12,3. Sizes past
    // the announced total are shown as they are, 1500,0 of 1024,0. The largest 64-bit count is one
    // byte short of 17592186044416 MiB, hence the ,9; multiplying the byte count by ten before
    // dividing would overflow there.
    const std::vector<Case> cases{
        {0, 98 * mib, "0,0 из 98,0 МБ"},
        {12 * mib + 3 * mib / 10 + 1, 98 * mib, "12,3 из 98,0 МБ"},
        {98 * mib - 1, 98 * mib, "97,9 из 98,0 МБ"},  // never shown as complete early
        {5 * mib / 2, std::nullopt, "2,5 МБ"},
        {1500 * mib, 1024 * mib, "1500,0 из 1024,0 МБ"},
        {UINT64_MAX, std::nullopt, "17592186044415,9 МБ"},
    };
    for (const Case& c : cases) EXPECT_EQ(download_size_text(c.downloaded, c.total), c.text) << c.downloaded;
}

TEST(DownloadProgressTexts, ViewsOfTheDownloadAndTheVerification) {
    // 12,3 of 98 MiB is about 12.55 percent, so the expected 12 shows that the percentage is
    // rounded down too.
    const auto announced = download_view("0.2.0", 12 * mib + 3 * mib / 10 + 1, 98 * mib);
    EXPECT_EQ(announced.title, "Обновление Quorvane");
    EXPECT_EQ(announced.message, "Загрузка обновления Quorvane 0.2.0…");
    EXPECT_EQ(announced.percent, 12);
    EXPECT_EQ(announced.detail, "12,3 из 98,0 МБ");
    EXPECT_EQ(announced.cancel_label, "Отмена");

    // Without a usable length the bar is busy.
    EXPECT_EQ(download_view("0.2.0", 10, std::nullopt).percent, std::nullopt);
    // An announced length of zero is treated like no length at all, since no share can be worked
    // out from it.
    EXPECT_EQ(download_view("0.2.0", 10, 0).percent, std::nullopt);
    // More than announced never passes a full bar.
    EXPECT_EQ(download_view("0.2.0", 1100, 1000).percent, 100);

    // Verification changes the message alone: the bar stays at 12 here instead of jumping to full.
    const auto verifying = verification_view(announced);
    EXPECT_EQ(verifying.message, "Проверка подписи…");
    EXPECT_EQ(verifying.percent, 12);
    EXPECT_EQ(verifying.detail, announced.detail);
}

}  // namespace
}  // namespace quorvane::updates

namespace quorvane::updates {
namespace {

TEST(DownloadProgressTexts, TheWaitBeforeARetrySaysWhyAndHowLongAndKeepsTheBar) {
    const shell::ProgressView last = download_view("0.2.0", 60 * 1024 * 1024, 100 * 1024 * 1024);
    struct Case {
        RetryNotice notice;
        std::string message;
    };
    // The middle field of the notice is the HTTP status. It appears in the text only for a server
    // error, as 503 does here; a lost connection has none and passes 0.
    const std::vector<Case> cases{
        {{RetryCause::ConnectionLost, 0, std::chrono::seconds(8)}, "Соединение прервано. Повтор через 8 с…"},
        {{RetryCause::ConnectionLost, 0, std::chrono::seconds(1)}, "Соединение прервано. Повтор через 1 с…"},
        {{RetryCause::ServerError, 503, std::chrono::seconds(30)},
         "Сервер ответил ошибкой 503. Повтор через 30 с…"},
    };
    for (const Case& c : cases) {
        // Every row starts from the same download view, so no row depends on the message left by
        // the one before.
        const shell::ProgressView view = retry_view(last, c.notice);
        EXPECT_EQ(view.message, c.message);
        EXPECT_EQ(view.title, "Обновление Quorvane");
        EXPECT_EQ(view.cancel_label, "Отмена");
        EXPECT_EQ(view.percent, 60);
        EXPECT_EQ(view.detail, "60,0 из 100,0 МБ");
    }
}

// Cancel and claim exclude each other: whichever comes first settles the outcome, and the later
// call has to leave it untouched.
TEST(UpdateCancellation, ACancelWinsUntilTheHandOffIsClaimedAndNeverAfter) {
    UpdateCancellation before;
    before.cancel(CancelReason::Quit);
    EXPECT_TRUE(before.cancelled());
    // A refused claim is how the flow learns that it must not hand the package off.
    EXPECT_FALSE(before.claim_hand_off());
    before.cancel(CancelReason::User);  // the first reason stays
    EXPECT_EQ(before.reason(), CancelReason::Quit);

    UpdateCancellation after;
    EXPECT_TRUE(after.claim_hand_off());
    // This cancel comes too late and must leave no trace: the reason stays None, so later code
    // cannot take a handed-off update for a cancelled one.
    after.cancel(CancelReason::User);
    EXPECT_FALSE(after.cancelled());
    EXPECT_EQ(after.reason(), CancelReason::None);

    // Once quitting, nothing new starts, and what runs is stopped.
    UpdateCheckState state;
    // The returned cancellation is kept so that the effect of quitting on an update already under
    // way can be seen through it.
    const auto running = state.begin_update();
    ASSERT_NE(running, nullptr);
    EXPECT_FALSE(state.quitting());
    state.stop_for_quit();
    EXPECT_TRUE(state.quitting());
    EXPECT_EQ(running->reason(), CancelReason::Quit);
    // After quitting, begin_update gives null rather than an object already cancelled, so a caller
    // has to test the result before using it.
    EXPECT_EQ(state.begin_update(), nullptr);
}

}  // namespace
}  // namespace quorvane::updates

namespace quorvane::updates {
namespace {

// Each row: the waits told one after another, and what the window says then.
TEST(DownloadProgressTexts, TheWaitForTheServerSaysWhatItWaitsForAndKeepsTheBar) {
    using Kind = TransportWait::Kind;
    const TransportWait looking_up{Kind::LookingUp, "updates.example", "https://a/dns-query", ""};
    const TransportWait failed{Kind::ResolverFailed, "updates.example", "https://a/dns-query", "no answer"};
    const TransportWait none{Kind::NoResolver, "updates.example", "", ""};
    const TransportWait connecting{Kind::Connecting, "updates.example", "", ""};
    // This wait and the next share their kind and host and differ in the resolver address and the
    // last field, yet the window must blame the name server for one and the update server for the
    // other.
    const TransportWait slow_resolver{Kind::StillWaiting, "updates.example", "https://b/dns-query", ""};
    const TransportWait slow_server{Kind::StillWaiting, "updates.example", "", "TLS handshake"};
    struct Case {
        std::vector<TransportWait> waits;
        std::string message;
    };
    // The same looking_up wait gives two different messages: connecting when it comes first or
    // after a connection, but still the change of resolver straight after a failure. A mapping
    // from the wait's kind alone would fail the third row.
    const std::vector<Case> cases{
        {{looking_up}, "Подключение к серверу обновлений…"},
        {{looking_up, failed}, "Сервер имён не отвечает, пробуем другой…"},
        // The next resolver is asked: still the change of resolver.
        {{looking_up, failed, looking_up}, "Сервер имён не отвечает, пробуем другой…"},
        {{looking_up, failed, looking_up, connecting}, "Подключение к серверу обновлений…"},
        {{looking_up, failed, looking_up, failed, none}, "Ни один сервер имён не отвечает."},
        {{looking_up, failed, looking_up, slow_resolver}, "Сервер имён долго не отвечает, ждём…"},
        {{looking_up, connecting, slow_server}, "Сервер обновлений долго не отвечает, ждём…"},
        // A later request of the same download starts over.
        {{looking_up, failed, looking_up, connecting, looking_up}, "Подключение к серверу обновлений…"},
    };
    // The waits start from a download already at 60 percent, because a connection may have to be
    // made again midway and the bar must not fall back.
    const shell::ProgressView last = download_view("0.2.0", 60 * 1024 * 1024, 100 * 1024 * 1024);
    for (const Case& c : cases) {
        shell::ProgressView view = last;
        // Each result becomes the next input; the view is the only thing carried between calls, so
        // it has to hold whatever the next message depends on.
        for (const auto& wait : c.waits) view = connection_view(view, wait);
        EXPECT_EQ(view.message, c.message) << c.waits.size() << " waits";
        EXPECT_EQ(view.title, "Обновление Quorvane");
        EXPECT_EQ(view.cancel_label, "Отмена");
        EXPECT_EQ(view.percent, 60);
        EXPECT_EQ(view.detail, "60,0 из 100,0 МБ");
    }
}

}  // namespace
}  // namespace quorvane::updates

#include "updates/http/transfer_outcome.hpp"

#include <gtest/gtest.h>

namespace quorvane::updates::http {
namespace {

TEST(TransferOutcome, EachWayATransferEndsIsTheRightError) {
    const std::string url = "https://updates.example/p.exe";
    TransferLimits limits;
    limits.stall_window = std::chrono::milliseconds(1500);
    limits.stall_minimum_bytes = 64;
    struct Case {
        std::string name;
        TransferEnd end;
        std::optional<HttpErrorKind> kind;
        std::string detail;
    };
    const Case cases[] = {
        {"answer read whole", {TransferStop::None, true, "", true, 10, 10}, std::nullopt, ""},
        {"answer of unknown length", {TransferStop::None, true, "", true, std::nullopt, 7}, std::nullopt, ""},
        {"body skipped", {TransferStop::Skipped, false, "aborted", true, std::nullopt, 0}, std::nullopt, ""},
        {"announced length reached",
         {TransferStop::Complete, false, "aborted", true, 3, 3},
         std::nullopt,
         ""},
        {"redirect to follow",
         {TransferStop::Redirect, false, "aborted", false, std::nullopt, 0},
         std::nullopt,
         ""},
        {"unusable Location",
         {TransferStop::UnusableRedirect, false, "aborted", false, std::nullopt, 0},
         HttpErrorKind::Redirect,
         "unusable Location"},
        {"past the ceiling",
         {TransferStop::TooLarge, false, "", true, std::nullopt, 0},
         HttpErrorKind::TooLarge,
         "body larger than 100 bytes"},
        {"cancelled",
         {TransferStop::Cancelled, false, "", true, std::nullopt, 0},
         HttpErrorKind::Cancelled,
         "cancelled"},
        {"stalled before the head",
         {TransferStop::Stalled, false, "", false, std::nullopt, 0},
         HttpErrorKind::Request,
         "stalled: fewer than 64 bytes in 1500 ms"},
        {"stalled in the body",
         {TransferStop::Stalled, false, "", true, 10, 4},
         HttpErrorKind::Body,
         "stalled: fewer than 64 bytes in 1500 ms"},
        {"refused connection",
         {TransferStop::None, false, "Connection refused", false, std::nullopt, 0},
         HttpErrorKind::Request,
         "Connection refused"},
        {"reset in the body",
         {TransferStop::None, false, "Recv failure", true, std::nullopt, 5},
         HttpErrorKind::Body,
         "Recv failure"},
        {"ended without a final answer",
         {TransferStop::None, true, "", false, std::nullopt, 0},
         HttpErrorKind::Request,
         "no final response"},
        {"closed short of the announced length",
         {TransferStop::None, true, "", true, 10, 4},
         HttpErrorKind::Body,
         "connection closed before the announced length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = transfer_error(c.end, url, 100, limits);
        ASSERT_EQ(error.has_value(), c.kind.has_value());
        if (!error) continue;
        EXPECT_EQ(error->kind, *c.kind);
        EXPECT_EQ(error->detail, c.detail);
        EXPECT_EQ(error->url, url);
    }
}

}  // namespace
}  // namespace quorvane::updates::http

#include "updates/http/response_head.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane::updates::http {
namespace {

struct HeadCase {
    std::string name;
    std::string text;
    bool complete;
    long status = 0;
    std::string reason;
    Headers headers;
};

class ResponseHeadParse : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadParse, ReadsWhatTheServerSent) {
    const HeadCase& c = GetParam();
    const auto head = parse_response_head(c.text);
    ASSERT_EQ(head.has_value(), c.complete);
    if (!head) return;
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->reason, c.reason);
    EXPECT_EQ(head->headers, c.headers);
}

const std::string full = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: \"a\"\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseHeadParse,
    ::testing::Values(
        HeadCase{"plain", full, true, 200, "OK", {{"Content-Length", "5"}, {"ETag", "\"a\""}}},
        HeadCase{
            "bare LF line ends", "HTTP/1.1 404 Not Found\nX: y\n\n", true, 404, "Not Found", {{"X", "y"}}},
        // Every prefix short of the empty line is still arriving.
        HeadCase{"status line only", "HTTP/1.1 200 OK\r\n", false, 0, "", {}},
        HeadCase{"half a header", "HTTP/1.1 200 OK\r\nContent-Len", false, 0, "", {}},
        HeadCase{"header without its line end", "HTTP/1.1 200 OK\r\nA: b", false, 0, "", {}},
        HeadCase{"one byte short", full.substr(0, full.size() - 1), false, 0, "", {}},
        HeadCase{"nothing", "", false, 0, "", {}},
        HeadCase{"folded header",
                 "HTTP/1.1 200 OK\r\nX-Long: first\r\n  second\r\n\tthird\r\n\r\n",
                 true,
                 200,
                 "OK",
                 {{"X-Long", "first second third"}}},
        HeadCase{"a fold before any header is ignored",
                 "HTTP/1.1 200 OK\r\n  stray\r\nA: b\r\n\r\n",
                 true,
                 200,
                 "OK",
                 {{"A", "b"}}},
        HeadCase{"repeated headers all kept in order",
                 "HTTP/1.1 200 OK\r\nSet: 1\r\nset: 2\r\nSET: 3\r\n\r\n",
                 true,
                 200,
                 "OK",
                 {{"Set", "1"}, {"set", "2"}, {"SET", "3"}}},
        HeadCase{"values and names trimmed",
                 "HTTP/1.1 200 OK\r\n  Name \t:  value \t\r\n\r\n",
                 true,
                 200,
                 "OK",
                 {{"Name", "value"}}},
        HeadCase{"empty value", "HTTP/1.1 200 OK\r\nEmpty:\r\n\r\n", true, 200, "OK", {{"Empty", ""}}},
        HeadCase{"a line without a colon is ignored",
                 "HTTP/1.1 200 OK\r\nnonsense\r\nA: b\r\n\r\n",
                 true,
                 200,
                 "OK",
                 {{"A", "b"}}},
        HeadCase{"colon in the value",
                 "HTTP/1.1 301 Moved\r\nLocation: https://x:8443/a\r\n\r\n",
                 true,
                 301,
                 "Moved",
                 {{"Location", "https://x:8443/a"}}},
        HeadCase{"no reason", "HTTP/1.1 204\r\n\r\n", true, 204, "", {}},
        HeadCase{"reason with blanks", "HTTP/1.1 418 I'm a  teapot \r\n\r\n", true, 418, "I'm a  teapot", {}},
        HeadCase{"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", true, 0, "", {}},
        HeadCase{"no status at all", "HTTP/1.1\r\n\r\n", true, 0, "", {}},
        HeadCase{"absurdly long status does not overflow",
                 "HTTP/1.1 99999999999999999999999999 Huge\r\n\r\n",
                 true,
                 0,
                 "",
                 {}},
        HeadCase{"HTTP/2 style", "HTTP/2 200\r\nA: b\r\n\r\n", true, 200, "", {{"A", "b"}}},
        HeadCase{
            "body after the head is not read", "HTTP/1.1 200 OK\r\n\r\nA: b\r\n\r\n", true, 200, "OK", {}}),
    [](const auto& info) {
        std::string name;
        for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ResponseHeadLookup, FindsTheFirstValueIgnoringCase) {
    const auto head = parse_response_head("HTTP/1.1 200 OK\r\ncontent-type: a\r\nContent-Type: b\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("CONTENT-TYPE"), "a");
    EXPECT_EQ(head->header("Content-Length"), std::nullopt);
}

}  // namespace
}  // namespace quorvane::updates::http

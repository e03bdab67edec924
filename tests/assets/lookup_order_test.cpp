// Which entry a request path reaches when several candidates exist, and the
// content type that goes with it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "compressed_table.hpp"

namespace {

using quorvane::testing::CompressedTable;

// The keys present in the table, the path asked for, and the key of the entry that should answer.
struct OrderCase {
    std::vector<std::string> keys;  // each entry's content is its own key
    const char* request;
    const char* expected_key;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << "request \"" << c.request << "\""; }

class LookupOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LookupOrder, ServesTheFirstCandidateThatExists) {
    const auto& c = GetParam();
    CompressedTable assets;
    for (const auto& key : c.keys) {
        // With the key as its content, the served body tells which entry was chosen.
        assets.add(key, key);
    }

    const auto served = assets.table().serve(c.request);

    ASSERT_TRUE(served) << served.error().message;
    EXPECT_EQ(served->body, c.expected_key);
}

// For "/guide" these stand in order of preference: the exact key, the key with ".html", the index
// page in that folder, and the root index page. The first four cases below remove the winner one
// at a time, so each next candidate gets its turn.
const std::vector<std::string> kAll{"/guide", "/guide.html", "/guide/index.html", "/index.html"};

INSTANTIATE_TEST_SUITE_P(
    Candidates, LookupOrder,
    ::testing::Values(OrderCase{kAll, "/guide", "/guide"},
                      OrderCase{{"/guide.html", "/guide/index.html", "/index.html"}, "/guide", "/guide.html"},
                      OrderCase{{"/guide/index.html", "/index.html"}, "/guide", "/guide/index.html"},
                      OrderCase{{"/index.html"}, "/guide", "/index.html"},
                      OrderCase{kAll, "/guide.html", "/guide.html"},
                      OrderCase{kAll, "/guide/index.html", "/guide/index.html"},
                      OrderCase{kAll, "", "/index.html"}, OrderCase{kAll, "/", "/index.html"},
                      // Only the first "/" is the origin's; the rest is part of the path.
                      OrderCase{{"/index.html", "/deep/page.html"}, "/deep/page", "/deep/page.html"},
                      OrderCase{{"/index.html", "/deep/page.html"}, "//deep/page", "/index.html"},
                      // Without the leading "/" the path is taken as it is.
                      OrderCase{kAll, "guide", "/guide"}));

// Since the root index page is the last candidate, a lookup can only come up empty when that page
// is absent. An exact match such as "/icon.svg" is still served without it, while a table with no
// entries fails even for "/".
TEST(LookupOrder, FailsOnlyWhenIndexIsMissing) {
    CompressedTable assets;
    assets.add("/icon.svg", "<svg/>");
    const auto table = assets.table();

    EXPECT_TRUE(table.serve("/icon.svg"));
    EXPECT_FALSE(table.serve("/"));
    EXPECT_FALSE(table.serve(""));
    EXPECT_FALSE(table.serve("/missing"));
    EXPECT_FALSE(shell::AssetTable().serve("/"));
}

// An entry's key and the content type its extension should give.
struct TypeCase {
    const char* key;
    const char* mime_type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.key; }

class ContentType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FollowsTheServedFilesExtension) {
    const auto& c = GetParam();
    CompressedTable assets;
    // The index page has a different body, so checking for "body" below proves that the type
    // belongs to the entry asked for and not to a fallback.
    assets.add("/index.html", "index").add(c.key, "body");

    const auto served = assets.table().serve(c.key);

    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, "body");
    EXPECT_EQ(served->mime_type, c.mime_type);
}

// The last cases mark the limits of the rule. Letter case does not matter, so "/LOUD.SVG" is an
// SVG image. The dot in "/dir.css/readme" belongs to a folder and gives no extension. A missing or
// unlisted extension, such as the one of "/archive.tar.gz", gives application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ContentType,
    ::testing::Values(TypeCase{"/page.html", "text/html"}, TypeCase{"/icon.svg", "image/svg+xml"},
                      TypeCase{"/style.css", "text/css"}, TypeCase{"/app.js", "text/javascript"},
                      TypeCase{"/picture.png", "image/png"}, TypeCase{"/favicon.ico", "image/x-icon"},
                      TypeCase{"/data.json", "application/json"}, TypeCase{"/font.woff2", "font/woff2"},
                      TypeCase{"/LOUD.SVG", "image/svg+xml"},
                      TypeCase{"/archive.tar.gz", "application/octet-stream"},
                      TypeCase{"/no-extension", "application/octet-stream"},
                      TypeCase{"/dir.css/readme", "application/octet-stream"}));

// The type comes from the key that was found, not from the path requested. "/docs" has no
// extension but reaches "/docs.html", and "/missing.png" ends at the index page; both must be
// text/html, as a page labelled image/png would not be shown as one.
TEST(ContentType, OfAFallbackIsThatOfTheFileServed) {
    CompressedTable assets;
    assets.add("/index.html", "index").add("/docs.html", "docs");
    const auto table = assets.table();

    const auto by_suffix = table.serve("/docs");
    ASSERT_TRUE(by_suffix);
    EXPECT_EQ(by_suffix->mime_type, "text/html");

    const auto fallback = table.serve("/missing.png");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->body, "index");
    EXPECT_EQ(fallback->mime_type, "text/html");
}

}  // namespace

// The table the build tool makes from the real page files, looked up the way
// the local origin does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <shell/assets.hpp>
#include <string>
#include <vector>

namespace quorvane::testing {
// Declared by hand, so the name and namespace must match the definition for the test to link.
std::vector<shell::AssetEntry> embedded_splash_assets();
}

namespace {

const std::string kHost = QUORVANE_TEST_SERVICE_HOST;

// Reads in binary mode, so the bytes are comparable with the embedded ones on every platform. A
// file that cannot be opened records a failure and gives an empty string.
std::string read_source(const char* name) {
    std::ifstream in(std::filesystem::path(QUORVANE_FRONTEND_DIR) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the page as the build should have made it, with the host in place of the first
// placeholder. If there is none, the failure is recorded and the source is returned unchanged.
std::string page_with_host() {
    const std::string placeholder = "@QUORVANE_SERVICE_HOST@";
    std::string page = read_source("index.html");
    const auto at = page.find(placeholder);
    EXPECT_NE(at, std::string::npos) << "the page source lost its host placeholder";
    if (at != std::string::npos) {
        page.replace(at, placeholder.size(), kHost);
    }
    return page;
}

// A request path, the source file whose contents must come back, and the content type expected
// with them.
struct LookupCase {
    const char* request;
    const char* source_file;
    const char* mime_type;
};

// GoogleTest finds this by argument lookup and uses it to name the case in its output, instead of
// dumping the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << "request \"" << c.request << "\""; }

class EmbeddedTableLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EmbeddedTableLookup, AnswersWithTheRightFileAndType) {
    const auto& c = GetParam();
    const shell::AssetTable table(quorvane::testing::embedded_splash_assets());

    const auto served = table.serve(c.request);

    ASSERT_TRUE(served) << served.error().message;
    const std::string expected =
        std::string(c.source_file) == "index.html" ? page_with_host() : read_source(c.source_file);
    EXPECT_EQ(served->body, expected);
    EXPECT_EQ(served->mime_type, c.mime_type);
}

// An empty path counts as "/", and "/index" finds the page by its suffix. The last two paths have
// no entry and get the index page, with its type: "/favicon_logo.ico" is answered as text/html.
INSTANTIATE_TEST_SUITE_P(Requests, EmbeddedTableLookup,
                         ::testing::Values(LookupCase{"/", "index.html", "text/html"},
                                           LookupCase{"", "index.html", "text/html"},
                                           LookupCase{"/index", "index.html", "text/html"},
                                           LookupCase{"/index.html", "index.html", "text/html"},
                                           LookupCase{"/icon.svg", "icon.svg", "image/svg+xml"},
                                           LookupCase{"/favicon_logo.ico", "index.html", "text/html"},
                                           LookupCase{"/no/such/path", "index.html", "text/html"}));

TEST(EmbeddedTable, HoldsExactlyThePageAndTheLogo) {
    const auto entries = quorvane::testing::embedded_splash_assets();
    std::vector<std::string> keys;
    for (const auto& entry : entries) {
        keys.push_back(entry.key);
        EXPECT_FALSE(entry.compressed.empty()) << entry.key;
    }
    // Comparing the whole list also catches an extra file, a missing one or a changed order.
    EXPECT_EQ(keys, (std::vector<std::string>{"/index.html", "/icon.svg"}));
}

TEST(EmbeddedTable, PageButtonLeadsToTheWelcomePageOfTheBuiltHost) {
    const shell::AssetTable table(quorvane::testing::embedded_splash_assets());
    const auto page = table.serve("/index.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("href=\"https://" + kHost + "/welcome\""), std::string::npos);
    // This catches a second placeholder that a single replacement would leave behind.
    EXPECT_EQ(page->body.find("@QUORVANE_SERVICE_HOST@"), std::string::npos);
}

}  // namespace

// The compiled-in configuration of the shipped build reads back as the
// program needs it.
#include "lib/configuration.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <shell/secure_dns.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Decodes unpadded base64 with libsodium and gives an empty string on failure, which includes any
// '=' or line break in the input. Four characters carry three bytes, so a buffer as long as the
// text is large enough; it is then cut to the decoded length.
std::string decode_base64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0) {
        return {};
    }
    out.resize(length);
    return out;
}

// Settings are compared with literal values, so a deliberate change to the configuration has to be
// made here too. The ASSERTs end the test before a failed result is read or a missing list element
// is indexed.
TEST(Configuration, IdentityWindowAndBrowserSwitches) {
    auto config = quorvane::build_configuration();
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config->identity.product_name, "Quorvane");
    EXPECT_EQ(config->identity.version, "0.1.0");
    EXPECT_EQ(config->identity.identifier, "ru.quorvane.desktop");
    EXPECT_EQ(config->identity.description, "Quorvane Desktop");

    ASSERT_EQ(config->windows.size(), 1u);
    const auto& main = config->windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.local_page, "index.html");
    EXPECT_EQ(main.title, "Quorvane");
    EXPECT_EQ(main.inner_width, 800);
    EXPECT_EQ(main.inner_height, 600);
    EXPECT_TRUE(main.create_at_start && main.visible && main.focused && main.resizable);
    EXPECT_FALSE(main.incognito);
    ASSERT_EQ(main.browser_args.size(), 4u);
    EXPECT_EQ(main.browser_args[0], "--no-proxy-server");
    EXPECT_EQ(main.browser_args[1],
              "--enable-features=DnsOverHttps,EncryptedClientHello,"
              "UseDnsHttpsSvcb:UseDnsHttpsSvcbSecureExtraTimePercent/100"
              "/UseDnsHttpsSvcbSecureExtraTimeMin/1s/UseDnsHttpsSvcbSecureExtraTimeMax/1s");
    EXPECT_EQ(main.browser_args[2], "--dns-over-https-mode=secure");
    // The resolver setting is a string literal supplied by the build and joined to the switch name
    // at compile time; it may hold several templates separated by spaces.
    EXPECT_EQ(main.browser_args[3], "--dns-over-https-templates=" QUORVANE_TEST_DOH_TEMPLATE);
}

// The shipped build's resolver list reaches the web view and the updater as
// the maker wrote it, in order; its failed pages are retried after 30 s, and a
// page that has not answered is given up after 40 s.
TEST(Configuration, ResolverListInOrderAndTheFirstRetryOfAFailedPage) {
    auto config = quorvane::build_configuration();
    ASSERT_TRUE(config) << config.error().message;
    std::vector<std::string> written;
    std::istringstream setting(QUORVANE_TEST_DOH_TEMPLATE);
    for (std::string one; setting >> one;) written.push_back(one);
    // With an empty setting the comparison below could pass on two empty lists and prove nothing.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(shell::dns_over_https_templates(*config), written);
    EXPECT_EQ(config->unreachable_first_retry, std::chrono::seconds(30));
    EXPECT_EQ(config->navigation_timeout, std::chrono::seconds(40));
}

// One window's switches, whether it is created at start, and the resolver templates expected from
// them, in order. browser_args must not be empty, because the failure message calls back() on it.
struct SwitchCase {
    std::vector<std::string> browser_args;
    bool create_at_start;
    std::vector<std::string> expected;
};

TEST(Configuration, ResolverTemplatesReadFromTheSwitch) {
    // Two spaces between templates or one after the last yield no empty entries, and a {?dns}
    // suffix stays as written. An empty value or a missing switch gives an empty list. The last
    // case repeats the first with create_at_start false: the same switch then yields nothing.
    const std::vector<SwitchCase> cases{
        {{"--dns-over-https-templates=https://a/dns-query"}, true, {"https://a/dns-query"}},
        {{"--dns-over-https-templates=https://a/dns-query https://b/dns-query{?dns}"},
         true,
         {"https://a/dns-query", "https://b/dns-query{?dns}"}},
        {{"--no-proxy-server", "--dns-over-https-templates=https://a/dns-query  https://b/dns-query "},
         true,
         {"https://a/dns-query", "https://b/dns-query"}},
        {{"--dns-over-https-templates="}, true, {}},
        {{"--dns-over-https-mode=secure"}, true, {}},
        {{"--dns-over-https-templates=https://a/dns-query"}, false, {}},
    };
    for (const auto& c : cases) {
        shell::AppConfig config;
        shell::WindowConfig window;
        window.browser_args = c.browser_args;
        window.create_at_start = c.create_at_start;
        config.windows.push_back(window);
        EXPECT_EQ(shell::dns_over_https_templates(config), c.expected) << c.browser_args.back();
    }
}

TEST(Configuration, UpdateSettingsAndPublicKeyForm) {
    auto config = quorvane::build_configuration();
    ASSERT_TRUE(config);
    const auto& updater = config->updater;
    EXPECT_EQ(updater.endpoints, std::vector<std::string>{"https://" QUORVANE_TEST_SERVICE_HOST
                                                          "/downloads/desktop/latest.json"});
    EXPECT_EQ(updater.install_mode, shell::InstallMode::Passive);
    EXPECT_TRUE(updater.installer_args.empty());
    EXPECT_FALSE(updater.dangerous_accept_invalid_certs || updater.dangerous_accept_invalid_hostnames ||
                 updater.dangerous_insecure_transport_protocol);
    // The product reads only signed, fresh manifests.
    EXPECT_FALSE(updater.accept_unsigned_manifests);

    // 152 base64 characters without padding: a two-line minisign public key.
    ASSERT_EQ(updater.pubkey.size(), 152u);
    EXPECT_EQ(updater.pubkey.find('='), std::string::npos);
    auto text = decode_base64(updater.pubkey);
    // 152 characters of 6 bits are 912 bits, or 114 bytes: a 56-character comment line, its
    // newline, a 56-character key line and a last newline. Hence the key line starts at 57, and
    // the 16 hexadecimal digits checked below fill 40 to 55, the end of the first line.
    ASSERT_EQ(text.size(), 114u);
    auto first_newline = text.find('\n');
    ASSERT_EQ(first_newline, 56u);
    EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key")) << text;
    EXPECT_EQ(text.substr(40, 16).find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << text;
    auto key_line = text.substr(57, 56);
    EXPECT_EQ(text.back(), '\n');
    // decode_base64() refuses padding, so trailing '=' are cut first. 56 characters without
    // padding give the 42 bytes expected next.
    auto key = decode_base64(key_line.substr(0, key_line.find_last_not_of('=') + 1));
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(Configuration, IconTableAndPages) {
    auto config = quorvane::build_configuration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->default_window_icon.width, 32u);
    EXPECT_EQ(config->default_window_icon.height, 32u);
    // 32 * 32 pixels at 4 bytes each.
    EXPECT_EQ(config->default_window_icon.rgba.size(), 4096u);

    auto page = config->assets.serve("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_NE(page->body.find("https://" QUORVANE_TEST_SERVICE_HOST "/welcome"), std::string::npos);

    // The service address carries a query and a fragment, which must not keep it from matching its
    // permission. service and elsewhere differ only in their address, so the refusal of
    // open_external below rests on the address alone.
    shell::CallOrigin service{"main", "main", "https://" QUORVANE_TEST_SERVICE_HOST "/lessons?x=1#y", false};
    shell::CallOrigin splash{"main", "main", "quorvane://localhost/index.html", true};
    shell::CallOrigin elsewhere{"main", "main", "https://elsewhere.example/", false};
    EXPECT_TRUE(config->permissions.check("open_external", service));
    EXPECT_TRUE(config->permissions.check("plugin:store|set", splash));
    EXPECT_FALSE(config->permissions.check("open_external", elsewhere));
}

}  // namespace

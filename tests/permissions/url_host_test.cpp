#include "core/url_host.hpp"

#include <gtest/gtest.h>

namespace {

using shell::detail::HostError;

struct HostCase {
    const char* input;
    const char* canonical;  // nullptr when the host is refused
    HostError error = HostError::invalid;
};

const HostCase kCases[] = {
    // Domains: lower-cased, percent-escapes decoded, otherwise kept as written.
    {"quorvane.test", "quorvane.test"},
    {"QuorVane.TEST", "quorvane.test"},
    {"quorvane%2Etest", "quorvane.test"},
    {"%51uorvane.test", "quorvane.test"},
    {"quorvane.test.", "quorvane.test."},  // a trailing dot makes another host
    {"xn--80ak6aa92e.com", "xn--80ak6aa92e.com"},
    {"a-b_c.example", "a-b_c.example"},
    {"", nullptr},
    {"%", nullptr},
    {"%zz.test", nullptr},
    {"%25.test", nullptr},
    {"quor vane.test", nullptr},
    {"quorvane.test%00", nullptr},
    {"a<b", nullptr},
    {"a^b", nullptr},
    {"a|b", nullptr},
    {"a%2Fb", nullptr},
    {"\xD0\xBA.test", nullptr, HostError::needs_idna},
    {"%D0%BA.test", nullptr, HostError::needs_idna},
    // IPv4 in every notation a browser accepts.
    {"127.0.0.1", "127.0.0.1"},
    {"0x7f.0.0.1", "127.0.0.1"},
    {"0177.0.0.1", "127.0.0.1"},
    {"2130706433", "127.0.0.1"},
    {"127.1", "127.0.0.1"},
    {"127.0.1", "127.0.0.1"},
    {"127.0.0.1.", "127.0.0.1"},
    {"0x", "0.0.0.0"},
    {"0X7F.1", "127.0.0.1"},
    {"255.255.255.255", "255.255.255.255"},
    {"4294967295", "255.255.255.255"},
    {"4294967296", nullptr},
    {"256.0.0.1", nullptr},
    {"1.2.3.4.5", nullptr},
    {"1..2", nullptr},
    {"09.1.1.1", nullptr},             // 9 is not an octal digit
    {"example.0x7g", "example.0x7g"},  // last label not a number: a domain
    {"example.123", nullptr},          // last label numeric but the rest is not
    {"99999999999999999999", nullptr},
    // IPv6: bracketed, lower-case hex, longest zero run compressed.
    {"[::1]", "[::1]"},
    {"[0:0:0:0:0:0:0:1]", "[::1]"},
    {"[2001:DB8::0:1]", "[2001:db8::1]"},
    {"[2001:db8:0:0:1:0:0:1]", "[2001:db8::1:0:0:1]"},
    {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
    {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},
    {"[::]", "[::]"},
    {"[1::]", "[1::]"},
    {"[::ffff:192.0.2.1]", "[::ffff:c000:201]"},
    {"[0001:02:3::]", "[1:2:3::]"},
    {"[::1", nullptr},
    {"[]", nullptr},
    {"[:1]", nullptr},
    {"[1:2:3:4:5:6:7:8:9]", nullptr},
    {"[1:2:3:4:5:6:7]", nullptr},
    {"[1::2::3]", nullptr},
    {"[12345::]", nullptr},
    {"[::1.2.3]", nullptr},
    {"[::1.2.3.04]", nullptr},
    {"[::256.0.0.1]", nullptr},
    {"[g::]", nullptr},
};

TEST(UrlHost, GivesTheFormABrowserShowsOrRefuses) {
    for (const auto& c : kCases) {
        const auto host = shell::detail::parse_special_host(c.input);
        if (c.canonical) {
            ASSERT_TRUE(host.has_value()) << c.input;
            EXPECT_EQ(*host, c.canonical) << c.input;
        } else {
            ASSERT_FALSE(host.has_value()) << c.input << " gave " << *host;
            EXPECT_EQ(host.error(), c.error) << c.input;
        }
    }
}

}  // namespace

#include "core/page_address.hpp"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char* url;
    bool parses;
    const char* scheme = "";
    const char* host = "";
    int port = -1;
};

const AddressCase kCases[] = {
    {"https://quorvane.test/welcome", true, "https", "quorvane.test"},
    {"https://quorvane.test", true, "https", "quorvane.test"},
    {"HTTPS://QUORVANE.test/x", true, "https", "quorvane.test"},
    {"https://quorvane.test:443/x", true, "https", "quorvane.test"},
    {"https://quorvane.test:0443/x", true, "https", "quorvane.test"},
    {"https://quorvane.test:/x", true, "https", "quorvane.test"},
    {"https://quorvane.test:8443/x", true, "https", "quorvane.test", 8443},
    {"https://quorvane.test:80/x", true, "https", "quorvane.test", 80},
    {"http://quorvane.test:80/x", true, "http", "quorvane.test"},
    {"http://quorvane.test:443/x", true, "http", "quorvane.test", 443},
    {"wss://quorvane.test/", true, "wss", "quorvane.test"},
    {"ftp://quorvane.test:21/", true, "ftp", "quorvane.test"},
    {"https://quorvane.test?q=1", true, "https", "quorvane.test"},
    {"https://quorvane.test#top", true, "https", "quorvane.test"},
    {"https://quorvane.test\\evil.example/", true, "https", "quorvane.test"},
    {"https:quorvane.test/x", true, "https", "quorvane.test"},
    {"https:\\\\quorvane.test/x", true, "https", "quorvane.test"},
    {"https:////quorvane.test/x", true, "https", "quorvane.test"},
    {"https:///welcome", true, "https", "welcome"},  // extra slashes are skipped, not an empty host
    {"  https://quorvane.test/  ", true, "https", "quorvane.test"},
    {"ht\ttps://quor\nvane.test/", true, "https", "quorvane.test"},
    // User information never counts as the host, whatever it looks like.
    {"https://user:secret@quorvane.test/", true, "https", "quorvane.test"},
    {"https://quorvane.test@evil.example/", true, "https", "evil.example"},
    {"https://quorvane.test:443@evil.example/", true, "https", "evil.example"},
    {"https://a@quorvane.test@evil.example/", true, "https", "evil.example"},
    {"https://evil.example/@quorvane.test", true, "https", "evil.example"},
    {"https://evil.example?@quorvane.test/", true, "https", "evil.example"},
    {"https://evil.example#@quorvane.test/", true, "https", "evil.example"},
    {"https://evil.example\\@quorvane.test/", true, "https", "evil.example"},
    {"https://evil.example/?https://quorvane.test/", true, "https", "evil.example"},
    {"https://[::1]:8443/", true, "https", "[::1]", 8443},
    {"https://[0:0::1]/", true, "https", "[::1]"},
    {"https://0x7f.1/", true, "https", "127.0.0.1"},
    {"https://quorvane%2etest/", true, "https", "quorvane.test"},
    // Addresses a browser would not load, and schemes without a host.
    {"", false},
    {"quorvane.test/welcome", false},
    {"//quorvane.test/", false},
    {"1https://quorvane.test/", false},
    {"https://", false},
    {"https://user@/", false},
    {"https://:443/", false},
    {"https://quorvane.test:65536/", false},
    {"https://quorvane.test:99999999999999999999/", false},
    {"https://quorvane.test:8o/", false},
    {"https://quorvane.test:-1/", false},
    {"https://quorvane .test/", false},
    {"https://[::1/", false},
    {"https://300.0.0.1/", false},
    {"file:///quorvane.test/", false},
    {"qrc://localhost/index.html", false},
    {"about:blank", false},
    {"javascript:https://quorvane.test/", false},
    {"data:text/html,https://quorvane.test/", false},
};

TEST(PageAddress, ReadsSchemeHostAndPortAsABrowserDoes) {
    for (const auto& c : kCases) {
        const auto address = shell::detail::parse_page_address(c.url);
        EXPECT_EQ(address.has_value(), c.parses) << c.url;
        if (!address || !c.parses) continue;
        EXPECT_EQ(address->scheme, c.scheme) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
    }
}

}  // namespace

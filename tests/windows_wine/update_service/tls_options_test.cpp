// What the Windows build of the HTTP client asks of Schannel. Wine's Schannel
// checks neither the certificate chain nor revocation the way Windows does,
// so no transfer under Wine can show these settings at work; this reads them
// where they take effect, on the libcurl handle, by linking with
// --wrap=curl_easy_setopt: every option the client sets passes through the
// recorder below on its way to the real libcurl, which must accept it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <optional>

#include "updates/http/http_client.hpp"

namespace {

std::map<CURLoption, long>& numeric_options() {
    static std::map<CURLoption, long> options;
    return options;
}

std::optional<long> numeric_option(CURLoption option) {
    const auto found = numeric_options().find(option);
    if (found == numeric_options().end()) return std::nullopt;
    return found->second;
}

}  // namespace

extern "C" CURLcode __real_curl_easy_setopt(CURL* handle, CURLoption option, ...);

extern "C" CURLcode __wrap_curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    std::va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(arguments, long);
        numeric_options()[option] = value;
        result = __real_curl_easy_setopt(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = __real_curl_easy_setopt(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = __real_curl_easy_setopt(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

namespace {

using quorvane::updates::HttpSettings;
using quorvane::updates::http::Client;

TEST(WindowsTlsOptions, TrustTheSystemStoreAndCheckRevocationBestEffort) {
    numeric_options().clear();
    ASSERT_TRUE(Client::create(HttpSettings{}).has_value()) << "libcurl refused an option the client sets";

    const auto ssl_options = numeric_option(CURLOPT_SSL_OPTIONS);
    ASSERT_TRUE(ssl_options.has_value()) << "the client never sets libcurl's TLS options";
    EXPECT_NE(*ssl_options & CURLSSLOPT_NATIVE_CA, 0) << "the Windows certificate store is not asked";
    // Best-effort keeps revocation checked (a listed certificate is refused)
    // but lets an unreachable revocation server pass, as filtered networks
    // and captive portals make it.
    EXPECT_NE(*ssl_options & CURLSSLOPT_REVOKE_BEST_EFFORT, 0) << "an unreachable revocation server would fail every update";
    EXPECT_EQ(*ssl_options & CURLSSLOPT_NO_REVOKE, 0) << "revocation is not checked at all";
    EXPECT_EQ(*ssl_options & CURLSSLOPT_ALLOW_BEAST, 0);
    EXPECT_EQ(*ssl_options & CURLSSLOPT_NO_PARTIALCHAIN, 0);

    EXPECT_EQ(numeric_option(CURLOPT_SSL_VERIFYPEER), 1L);
    EXPECT_EQ(numeric_option(CURLOPT_SSL_VERIFYHOST), 2L);
}

}  // namespace

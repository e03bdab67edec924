#pragma once

// How libcurl asks the operating system to verify a server's certificate,
// the one TLS setting that differs between the Windows and the Linux build.
//
// Windows (Schannel): the chain is built from the Windows certificate store,
// and revocation is checked best-effort: a certificate that a reachable
// revocation list or responder names as revoked is refused, while a
// revocation server that cannot be reached (a filtered company network, a
// captive portal, a responder that is down) is not an error. Schannel's
// default would turn every such network into a TLS failure and strand the
// user on an old version; the certificate and host name are still verified
// in full.
// Linux (OpenSSL): libcurl's defaults, the system's CA bundle.

#include <curl/curl.h>

namespace quorvane::updates::http {

inline constexpr long system_certificate_checks =
#ifdef _WIN32
    CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT;
#else
    0;
#endif

}  // namespace quorvane::updates::http

#pragma once

// Files of the throw-away certificate authority that the build generates for
// tests. The server certificate is valid for 127.0.0.1 and localhost; clients
// under test trust ca.pem (for example through
// HttpSettings::ca_bundle_for_tests).

#include <string>

namespace quorvane::testing {

inline std::string test_tls_dir() { return QUORVANE_TEST_TLS_DIR; }
inline std::string test_ca_path() { return test_tls_dir() + "/ca.pem"; }
inline std::string test_server_certificate_path() { return test_tls_dir() + "/server.pem"; }
inline std::string test_server_key_path() { return test_tls_dir() + "/server-key.pem"; }
// Same CA, but valid only for the name other-host.test.
inline std::string test_other_host_certificate_path() { return test_tls_dir() + "/other-host.pem"; }
inline std::string test_other_host_key_path() { return test_tls_dir() + "/other-host-key.pem"; }

}  // namespace quorvane::testing

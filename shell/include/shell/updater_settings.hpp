#pragma once

#include <string>
#include <vector>

namespace shell {

enum class InstallMode { BasicUi, Quiet, Passive };

// The update service's block of the compiled-in configuration.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 text of a minisign public key file
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    bool dangerous_insecure_transport_protocol = false;
    // Reads manifests that come without a signature; for a maker whose
    // server cannot publish one. Off, a manifest must be signed, fresh and
    // no older than the newest one accepted before.
    bool accept_unsigned_manifests = false;
};

}  // namespace shell

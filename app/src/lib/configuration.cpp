#include "lib/configuration.hpp"

#include <build_settings.hpp>
#include <span>
#include <string>

#include "lib/main_window.hpp"

namespace quorvane {

// Both come from files the build generates for each program variant.
std::vector<shell::AssetEntry> splash_assets();
std::span<const std::uint8_t> default_window_icon_rgba();

namespace {

// Encrypted Client Hello needs the host's HTTPS record, which the engine asks
// for beside the address. In secure mode it waits by default only a fifth of
// the address lookup's time (at most 50 ms) for that record once the address
// is in, and then connects without ECH, sending the service's name in the
// clear: a resolver that answers the record a few hundred milliseconds late
// loses ECH every time. Waiting a second after the address makes a late record
// count, and bounds what a record that never comes costs a lookup at one
// second.
constexpr const char* kEngineFeatures =
    "--enable-features=DnsOverHttps,EncryptedClientHello,"
    "UseDnsHttpsSvcb:UseDnsHttpsSvcbSecureExtraTimePercent/100"
    "/UseDnsHttpsSvcbSecureExtraTimeMin/1s/UseDnsHttpsSvcbSecureExtraTimeMax/1s";

}  // namespace

shell::Result<shell::AppConfig> build_configuration() {
    shell::AppConfig config;
    config.identity = {"Quorvane", "0.1.0", "ru.quorvane.desktop", "Quorvane Desktop"};
    // The client ships inside the NSIS installer, whatever system it is built on.
    config.bundle_type = "nsis";

    shell::WindowConfig main;
    main.label = kMainWindow;
    main.local_page = "index.html";
    main.title = "Quorvane";
    main.inner_width = 800;
    main.inner_height = 600;
    main.browser_args = {
        "--no-proxy-server",
        kEngineFeatures,
        "--dns-over-https-mode=secure",
        // The engine takes several templates separated by spaces and fails
        // over between them.
        std::string("--dns-over-https-templates=") + build_settings::doh_templates,
    };
    config.windows.push_back(std::move(main));

    config.updater.endpoints = {build_settings::update_endpoint};
    config.updater.pubkey = build_settings::update_pubkey;
    config.updater.accept_unsigned_manifests = build_settings::accept_unsigned_manifests;
    config.updater.install_mode = shell::InstallMode::Passive;

    auto icon = default_window_icon_rgba();
    config.default_window_icon = {32, 32, {icon.begin(), icon.end()}};

    auto permissions = shell::PermissionTable::parse(build_settings::permission_table);
    if (!permissions) return std::unexpected(permissions.error());
    config.permissions = std::move(*permissions);
    config.assets = shell::AssetTable(splash_assets());
    config.unreachable_first_retry = std::chrono::seconds(build_settings::unreachable_first_retry_seconds);
    config.navigation_timeout = std::chrono::seconds(build_settings::navigation_timeout_seconds);
    return config;
}

}  // namespace quorvane

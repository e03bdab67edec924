#include "qt/startup_environment.hpp"

#include <QByteArray>
#include <QtGlobal>

#include "core/display_platform.hpp"

namespace shell::qt {
namespace {

// Switches added to the web view's own (a proxy, a debugging port), and a
// file into which the web view's TLS library and the updater's libcurl would
// write the secrets of every connection: pages, DNS-over-HTTPS and updates.
constexpr const char* ignored_variables[] = {
    "QTWEBENGINE_CHROMIUM_FLAGS",
    "QTWEBENGINE_REMOTE_DEBUGGING",
    "SSLKEYLOGFILE",
};

Result<> refused(const std::string& platform) {
    return fail("the display platform \"" + platform +
                "\" serves the window to the network without any authentication; not starting with it");
}

}  // namespace

Result<> make_startup_environment_safe() {
    for (const char* name : ignored_variables) qunsetenv(name);
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (auto served = detail::network_display_platform(std::string_view(platforms.data(), platforms.size())))
        return refused(*served);
    return {};
}

Result<> refuse_network_display(const std::string& platform_in_use) {
    if (auto served = detail::network_display_platform(platform_in_use)) return refused(*served);
    return {};
}

}  // namespace shell::qt

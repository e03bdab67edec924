#include <shell/builder.hpp>
#include <shell/secure_dns.hpp>

#include "qt/local_scheme.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/startup_environment.hpp"

#include <QApplication>
#include <QTimer>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
#include <QWebEngineGlobalSettings>
#endif

#include <shell/platform.hpp>

#include <memory>
#include <type_traits>

namespace shell {
namespace {

// Qt WebEngine reads Chromium switches only after this marker. The window's
// configured switches replace the defaults.
std::vector<std::string> toolkit_arguments(const std::string& program, const AppConfig& config) {
    std::vector<std::string> args{program};
    std::vector<std::string> switches;
    for (const auto& window : config.windows) {
        if (window.create_at_start) switches.insert(switches.end(), window.browser_args.begin(), window.browser_args.end());
    }
    if (!switches.empty()) {
        args.emplace_back("--webEngineArgs");
        args.insert(args.end(), switches.begin(), switches.end());
    }
    return args;
}

// Qt 6.6 and newer resolve the web view's names themselves and take the
// resolvers from this call, not from the switches; the engine fails over
// between them. It must come before the first profile exists. A refused
// resolver list ends start-up: falling back to the system's resolver would
// send every name out in plain DNS.
Result<> enforce_secure_dns(const AppConfig& config) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    const auto resolvers = dns_over_https_templates(config);
    if (resolvers.empty()) return {};
    QWebEngineGlobalSettings::DnsMode mode;
    mode.secureMode = QWebEngineGlobalSettings::SecureDnsMode::SecureOnly;
    for (const auto& resolver : resolvers) mode.serverTemplates.append(QString::fromStdString(resolver));
    if constexpr (std::is_same_v<decltype(QWebEngineGlobalSettings::setDnsMode(mode)), bool>) {
        if (!QWebEngineGlobalSettings::setDnsMode(mode)) {
            std::string named;
            for (const auto& resolver : resolvers) named += (named.empty() ? "" : " ") + resolver;
            return fail("the web view refused the DNS-over-HTTPS resolvers " + named);
        }
    } else {
        QWebEngineGlobalSettings::setDnsMode(mode);
    }
#else
    (void)config;
#endif
    return {};
}

// A request to end from outside (a signal, a console event) takes the
// ordinary exit sequence, so the tray icon is removed and the lock released.
// The request arrives on a thread of its own, possibly during shut-down.
void exit_cleanly_on_termination_requests(const std::shared_ptr<qt::QtRuntime>& runtime,
                                          const std::string& identifier) {
    platform::on_termination_request(identifier, [weak = std::weak_ptr<qt::QtRuntime>(runtime)] {
        if (auto alive = weak.lock()) alive->request_exit(0);
    });
}

}  // namespace

Result<int> Builder::run(AppConfig config, int argc, char** argv) && {
    if (auto safe = qt::make_startup_environment_safe(); !safe) return std::unexpected(safe.error());
    if (!assembly_.duplicate_states.empty()) {
        return fail("state of type " + assembly_.duplicate_states.front() + " is already managed");
    }
    std::vector<std::string> launch_args = platform::program_arguments(argc, argv);
    auto qt_args = toolkit_arguments(launch_args.empty() ? "quorvane" : launch_args.front(), config);
    std::vector<char*> qt_argv;
    for (auto& a : qt_args) qt_argv.push_back(a.data());
    qt_argv.push_back(nullptr);
    int qt_argc = static_cast<int>(qt_args.size());

    if (auto secured = enforce_secure_dns(config); !secured) return std::unexpected(secured.error());
    qt::register_local_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(qt_argc, qt_argv.data());
    if (auto safe = qt::refuse_network_display(QGuiApplication::platformName().toStdString()); !safe)
        return std::unexpected(safe.error());
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QString::fromStdString(config.identity.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(config.identity.version));
    QApplication::setDesktopFileName(QString::fromStdString(config.identity.identifier));

    auto runtime = std::make_shared<qt::QtRuntime>(std::move(config), std::move(assembly_), launch_args);
    if (auto ready = runtime->initialize_services(); !ready) return std::unexpected(ready.error());
    if (runtime->forwarded_to_running_instance()) {
        runtime->cleanup_before_exit();
        return 0;
    }
    exit_cleanly_on_termination_requests(runtime, runtime->config().identity.identifier);

    std::optional<Error> failure;
    QTimer::singleShot(0, &application, [&] {
        if (auto created = runtime->create_configured_windows(); !created) {
            failure = Error{"running the application failed: " + created.error().message};
            QCoreApplication::exit(1);
            return;
        }
        if (auto set_up = runtime->run_setup_hook(); !set_up) {
            failure = Error{"setting up the application failed: " + set_up.error().message};
            QCoreApplication::exit(1);
        }
    });
    int code = QApplication::exec();
    runtime->cleanup_before_exit();
    runtime->destroy_windows();
    if (failure) return std::unexpected(*failure);
    return code;
}

}  // namespace shell

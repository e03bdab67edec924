#include "qt/qt_runtime.hpp"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <shell/platform.hpp>

#include "qt/local_scheme.hpp"
#include "qt/message_dialogs.hpp"
#include "qt/page_scripts.hpp"
#include "qt/page_ui_effects.hpp"
#include "qt/progress_window.hpp"
#include "qt/shell_window.hpp"
#include "qt/tray_controller.hpp"
#include "qt/ui_thread.hpp"

namespace shell::qt {
namespace {

Error no_window(const std::string& label) { return Error{"no window with the label " + label}; }

// Injected at document creation, the script runs before the page's own scripts, and in the main
// world the page can see what it defines. It stays out of subframes unless the caller changes
// that.
QWebEngineScript make_script(const QString& name, const std::string& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(QString::fromStdString(source));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// A resource that cannot be opened gives an empty string, which the caller must treat as the
// failure.
std::string read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

QtRuntime::QtRuntime(AppConfig config, Assembly assembly, std::vector<std::string> launch_args)
    : config_(std::move(config)),
      assembly_(std::move(assembly)),
      launch_args_(std::move(launch_args)),
      pool_(new WorkerPool()) {}

QtRuntime::~QtRuntime() = default;

// The map holds guarded pointers, so null comes back both for an unknown label and for a window
// already destroyed. Use the result within the same event-loop turn.
ShellWindow* QtRuntime::find_window(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<std::string> QtRuntime::window_labels() {
    return run_on_ui([this] {
        std::vector<std::string> labels;
        for (const auto& [label, window] : windows_)
            if (window) labels.push_back(label);
        return labels;
    });
}

bool QtRuntime::has_window(const std::string& label) {
    return run_on_ui([&] { return find_window(label) != nullptr; });
}

// Runs an operation on the window with this label, on the event loop.
template <class Operation>
auto QtRuntime::on_window(const std::string& label, Operation operation)
    -> Result<std::invoke_result_t<Operation, ShellWindow&>> {
    using Value = std::invoke_result_t<Operation, ShellWindow&>;
    // Lookup and operation share one event-loop turn, so the window cannot close between them. The
    // captured references hold because the caller waits for the result.
    return run_on_ui([&]() -> Result<Value> {
        auto* window = find_window(label);
        if (!window) return std::unexpected(no_window(label));
        // A void operation has no value to pass on, so its success is an empty Result; one that
        // returns bool gives Result<bool>.
        if constexpr (std::is_void_v<Value>) {
            operation(*window);
            return {};
        } else {
            return operation(*window);
        }
    });
}

Result<> QtRuntime::show_window(const std::string& label) {
    return on_window(label, [](ShellWindow& window) { window.show(); });
}

Result<> QtRuntime::hide_window(const std::string& label) {
    return on_window(label, [](ShellWindow& window) { window.hide(); });
}

Result<> QtRuntime::unminimize_window(const std::string& label) {
    return on_window(label, [](ShellWindow& window) {
        // Only the minimized bit is cleared, so a window that was maximized before it was
        // minimized comes back maximized.
        if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    });
}

Result<> QtRuntime::focus_window(const std::string& label) {
    return on_window(label, [](ShellWindow& window) {
        // Raising only restacks the window and activating asks for the keyboard. The view needs
        // the focus as well, or typing would not reach the page.
        window.raise();
        window.activateWindow();
        window.view()->setFocus();
    });
}

Result<bool> QtRuntime::is_window_shown(const std::string& label) {
    // A minimized window is still shown: only hiding makes it invisible.
    return on_window(label, [](ShellWindow& window) { return window.isVisible(); });
}

Result<> QtRuntime::eval_script(const std::string& webview_label, const std::string& script) {
    return on_window(webview_label, [&](ShellWindow& window) {
        // The script runs asynchronously: success means it was handed to the page, not that it ran
        // without an error.
        window.page()->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
    });
}

Result<> QtRuntime::build_tray(TrayIconOptions options) {
    return run_on_ui([&]() -> Result<> {
        if (tray_) return fail("a tray icon is already built");
        app_tray_ids_.insert(options.id);
        auto tray = std::make_unique<TrayController>(handle(), std::move(options));
        if (auto built = tray->build(); !built) return built;
        tray_ = std::move(tray);
        return {};
    });
}

void QtRuntime::show_message(MessageDialog dialog) {
    post_to_ui([dialog = std::move(dialog)] { present_message(dialog, {}); });
}

bool QtRuntime::show_message_and_wait(MessageDialog dialog) { return present_message_and_wait(dialog); }

ProgressWindowId QtRuntime::open_progress(ProgressView view, std::function<void()> on_cancel) {
    // The id comes from an atomic counter on the calling thread, so the caller has it at once
    // while making the window is left to the event loop.
    const ProgressWindowId id = next_progress_id_++;
    post_to_ui([this, id, view = std::move(view), on_cancel = std::move(on_cancel)]() mutable {
        auto* window = new ProgressWindow(view, std::move(on_cancel));
        progress_windows_[id] = window;
        window->show();
        window->raise();
        window->activateWindow();
    });
    return id;
}

void QtRuntime::update_progress(ProgressWindowId id, ProgressView view) {
    post_to_ui([this, id, view = std::move(view)] {
        auto found = progress_windows_.find(id);
        // A window the user has closed deletes itself and its guarded pointer turns null, so late
        // updates are dropped although the entry is still there.
        if (found != progress_windows_.end() && found->second) found->second->show_view(view);
    });
}

void QtRuntime::close_progress(ProgressWindowId id) {
    post_to_ui([this, id] {
        auto found = progress_windows_.find(id);
        if (found == progress_windows_.end()) return;
        // Uses finish, not close, so that work which ended on its own is not reported as
        // cancelled. If the user closed the window earlier, only the entry is left to erase.
        if (found->second) found->second->finish();
        progress_windows_.erase(found);
    });
}

Result<> QtRuntime::open_with_default_handler(const std::string& address) {
    // The platform helper returns an error only when it refuses, so an empty value here means
    // success.
    if (auto refused = platform::open_with_default_handler(address)) return fail(std::move(*refused));
    return {};
}

void QtRuntime::request_exit(int code) {
    // Without an application object there is no event loop to post to, so cleanup and the end of
    // the process happen right here. Otherwise the loop is asked to stop with this code.
    if (!QCoreApplication::instance()) {
        cleanup_before_exit();
        platform::end_process(code);
    }
    post_to_ui([code] { QCoreApplication::exit(code); });
}

void QtRuntime::cleanup_before_exit() {
    run_on_ui([this] {
        if (cleaned_up_) return;
        // Set before anything is torn down, so a second call returns at once and page operations
        // still waiting for the event loop are refused instead of building a new PageUi.
        cleaned_up_ = true;
        if (tray_) tray_->remove();
        tray_.reset();
        // PageUi closes its resources and goes first, because it works through a reference to the
        // effects destroyed after it.
        if (page_ui_) page_ui_->close_everything();
        page_ui_.reset();
        page_ui_effects_.reset();
        for (auto& [label, window] : windows_) {
            if (window) window->close_for_exit();
        }
        // Services hold the single-instance lock; releasing them lets a
        // restarted or updated program start as the first instance.
        for (auto& service : assembly_.services) service->shutdown();
    });
}

void QtRuntime::restart() {
    cleanup_before_exit();
    QStringList args;
    // Element 0 is the program itself and is passed separately: from "app" and "--quiet", the
    // program is "app" and the arguments are just "--quiet". The detached process outlives this
    // one.
    for (std::size_t i = 1; i < launch_args_.size(); ++i) args << QString::fromStdString(launch_args_[i]);
    QProcess::startDetached(QString::fromStdString(launch_args_.empty() ? "" : launch_args_.front()), args);
    platform::end_process(0);
}

Result<> QtRuntime::initialize_services() {
    auto app = handle();
    for (auto& service : assembly_.services) {
        if (auto ready = service->initialize(app); !ready) {
            return fail("the " + std::string(service->name()) +
                        " service failed to start: " + ready.error().message);
        }
        if (forwarded_) return {};
    }
    return {};
}

std::string QtRuntime::page_scripts() const {
    std::string scripts;
    for (const auto& service : assembly_.services) {
        auto script = service->page_script();
        // The newline keeps a script that ends in a line comment from swallowing the start of the
        // next one.
        if (!script.empty()) scripts += script + "\n";
    }
    return scripts;
}

Result<> QtRuntime::create_configured_windows() {
    profile_ = new QWebEngineProfile(QString::fromStdString(config_.identity.identifier), qApp);
    profile_->installUrlSchemeHandler(kLocalScheme, new LocalSchemeHandler(config_.assets, profile_));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    auto channel_script = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channel_script.empty())
        return fail("the web channel page script is missing from the Qt installation");
    auto* scripts = profile_->scripts();
    scripts->insert(make_script(QStringLiteral("quorvane-channel"), channel_script));
    scripts->insert(make_script(QStringLiteral("quorvane-bridge"), bridge_bootstrap_script()));
    scripts->insert(make_script(QStringLiteral("quorvane-services"), page_scripts()));
    auto drop_guard = make_script(QStringLiteral("quorvane-drops"), drop_guard_script());
    drop_guard.setRunsOnSubFrames(true);
    scripts->insert(drop_guard);
    for (const auto& source : assembly_.document_scripts) {
        scripts->insert(make_script(QStringLiteral("quorvane-program"), source));
    }
    for (const auto& window : config_.windows) {
        if (!window.create_at_start) continue;
        if (auto created = create_window(window); !created) return created;
    }
    return {};
}

Result<> QtRuntime::create_window(const WindowConfig& config) {
    if (windows_.contains(config.label))
        return fail("a window with the label " + config.label + " already exists");
    auto* window = new ShellWindow(*this, config.label, profile_);
    window->setObjectName(QString::fromStdString(config.label));
    window->setWindowTitle(QString::fromStdString(config.title));
    const auto& icon = config_.default_window_icon;
    if (!icon.rgba.empty()) {
        QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
                     static_cast<qsizetype>(icon.width) * 4, QImage::Format_RGBA8888);
        window->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
    }
    window->resize(config.inner_width, config.inner_height);
    if (!config.resizable) window->setFixedSize(config.inner_width, config.inner_height);
    windows_[config.label] = window;
    window->view()->setUrl(local_url(config.local_page));
    if (config.visible) {
        window->show();
        if (config.focused) {
            window->raise();
            window->activateWindow();
        }
    }
    return {};
}

void QtRuntime::destroy_windows() {
    // Deleting a null pointer does nothing, so windows already gone need no test.
    for (auto& [label, window] : windows_) delete window.data();
    windows_.clear();
    delete profile_;
    profile_ = nullptr;
}

Result<> QtRuntime::run_setup_hook() {
    if (!assembly_.setup) return {};
    return assembly_.setup(handle());
}

// The program's listeners get the event by reference and may change it, each seeing what those
// before it did. Pages are told afterwards, and only of its kind.
void QtRuntime::dispatch_window_event(const std::string& label, WindowEvent& event) {
    Window window(handle(), label);
    for (auto& listener : assembly_.window_listeners) listener(window, event);
    notify_app_listeners(label, event.kind);
}

void QtRuntime::dispatch_page_load(const std::string& label, const PageLoadEvent& event) {
    // A started load may never commit (a link answering 204, a download, a
    // stop): the page and what it made stay until a new document announces
    // itself, or a finished load shows that one has replaced it.
    if (event.kind == PageLoadEvent::Kind::Finished) check_document_still_shown(label);
    if (assembly_.page_load_handler) assembly_.page_load_handler(Webview(handle(), label), event);
}

void QtRuntime::dispatch_first_paint(const std::string& label) {
    if (assembly_.first_paint_handler) assembly_.first_paint_handler(Webview(handle(), label));
}

namespace {

// A token is exactly 32 lower-case hexadecimal digits. That shuts out the empty string, which
// documents_ uses for a window whose page has gone, and any quote that would upset a script the
// token is written into.
bool is_document_token(const std::string& token) {
    return token.size() == 32 && std::ranges::all_of(token, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

// A repeated announcement of the same token changes nothing, so the page keeps what it made. A new
// token is stored before the older documents are forgotten, so is_current already answers for the
// new page during the sweep.
void QtRuntime::begin_document(const std::string& label, const std::string& token) {
    if (!is_document_token(token) || !find_window(label)) return;
    auto& current = documents_[label];
    if (current == token) return;
    current = token;
    forget_documents(label, token);
}

void QtRuntime::check_document_still_shown(const std::string& label) {
    auto* window = find_window(label);
    auto current = documents_.find(label);
    if (!window || current == documents_.end() || current->second.empty()) return;
    const std::string token = current->second;
    QPointer<ShellWindow> guard(window);
    window->page()->runJavaScript(QString::fromStdString(document_probe_script(token)),
                                  QWebEngineScript::MainWorld,
                                  [this, guard, label, token](const QVariant& shown) {
                                      // The answer arrives later, when the window may be gone or
                                      // another page announced. If B announces itself while the
                                      // probe for A is under way, the stored token is B's, the
                                      // answer about A is ignored and B keeps its resources.
                                      if (!guard || shown.toBool()) return;
                                      auto still = documents_.find(label);
                                      if (still == documents_.end() || still->second != token) return;
                                      // Emptied rather than replaced: is_current now refuses calls
                                      // from the old page, and the next announcement counts as
                                      // new.
                                      still->second.clear();
                                      forget_documents(label, std::string());
                                  });
}

// The token goes first, so calls of this page still on a worker fail the is_current test and
// cannot make anything after the sweep.
void QtRuntime::window_closed(const std::string& label) {
    documents_.erase(label);
    forget_documents(label, std::string());
}

// An empty stored token matches no caller, not even one that sends an empty token itself.
bool QtRuntime::is_current(const PageDocument& document) const {
    auto found = documents_.find(document.window);
    return found != documents_.end() && !found->second.empty() && found->second == document.token;
}

void QtRuntime::dispatch_page_call(const std::string& label, const std::string& document,
                                   const std::string& command, const QString& args_text,
                                   Invocation::Responder responder) {
    auto* window = find_window(label);
    if (!window) return;
    auto url = window->page()->url();
    // The address is read from the window's page at the time of the call, not taken from what the
    // page sends.
    CallOrigin origin{label, label, url.toString(QUrl::FullyEncoded).toStdString(), is_local_url(url)};
    if (auto allowed = config_.permissions.check(command, origin); !allowed) {
        responder(false, allowed.error().message);
        return;
    }
    const JsonLimits limits;
    // UTF-8 is never shorter than the UTF-16 it comes from, so over-long
    // text is refused before it is even converted.
    if (static_cast<std::size_t>(args_text.size()) > limits.max_bytes) {
        responder(false, "arguments are too large: more than " + std::to_string(limits.max_bytes) + " bytes");
        return;
    }
    // Text that passed the test above may still be too long: a euro sign is one UTF-16 unit but
    // three bytes in UTF-8. The parser is therefore given the same limits.
    auto args = parse_bounded_json(args_text.toStdString(), limits);
    if (!args) {
        responder(false, args.error().message);
        return;
    }
    PageDocument caller{label, document};
    // Checked here to refuse early. Page operations check again on the event loop, because the
    // page can be replaced while the call waits for or runs on its worker.
    if (!is_current(caller)) {
        responder(false, "the page that made this call has been replaced");
        return;
    }
    Invocation call(handle(), command, std::move(*args), std::move(origin), std::move(responder));
    spawn([this, call = std::move(call), caller = std::move(caller)] {
        // Operations report bad input as errors; this catches what a library
        // throws anyway, so that one page call cannot end the process.
        try {
            run_page_call(call, caller);
        } catch (const std::exception& error) {
            call.reject(std::string("the operation failed: ") + error.what());
        }
    });
}

// Runs on a worker. A handler that returns false has not taken the call, and it is rejected here
// so that the page gets an answer.
void QtRuntime::run_page_call(const Invocation& call, const PageDocument& document) {
    const auto& name = call.command();
    if (name.starts_with("plugin:")) {
        auto bar = name.find('|');
        if (bar == std::string::npos) {
            call.reject("malformed operation name " + name);
            return;
        }
        // The prefix "plugin:" is 7 characters long. In "plugin:image|from_path" the bar is at 12,
        // so the group is the 5 characters from 7, "image", and the operation is "from_path".
        auto group = name.substr(7, bar - 7);
        auto operation = name.substr(bar + 1);
        // Services are asked before the core groups, so a service named like a core group hides
        // that group entirely, even for operations the service does not know.
        for (auto& service : assembly_.services) {
            if (service->name() == group) {
                if (!service->handle(operation, call)) call.reject("unknown operation " + name);
                return;
            }
        }
        if (!run_core_operation(group, operation, call, document)) call.reject("unknown operation " + name);
        return;
    }
    // Names without the prefix belong to the program. Having no handler and having one that
    // declines both end as not found.
    if (!assembly_.command_handler || !assembly_.command_handler(call)) {
        call.reject("command " + name + " not found");
    }
}

}  // namespace shell::qt

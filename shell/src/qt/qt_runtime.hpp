#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <shell/builder.hpp>
#include <shell/runtime.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "core/page_ui.hpp"
#include "qt/worker_pool.hpp"

class QWebEngineProfile;

namespace shell::qt {

class ProgressWindow;
class ShellWindow;
class TrayController;
class PageUiEffectsQt;

// The running application on Qt: owns the windows, the tray, the services
// and the program's handlers. Every Runtime member may be called from any
// thread; UI work is marshalled to the event loop.
class QtRuntime : public Runtime, public std::enable_shared_from_this<QtRuntime> {
public:
    QtRuntime(AppConfig config, Assembly assembly, std::vector<std::string> launch_args);
    ~QtRuntime() override;

    // Runtime
    const AppConfig& config() const override { return config_; }
    const StateTable& states() const override { return assembly_.states; }
    std::vector<std::string> launch_args() const override { return launch_args_; }
    bool has_window(const std::string& label) override;
    Result<> show_window(const std::string& label) override;
    Result<> hide_window(const std::string& label) override;
    Result<> unminimize_window(const std::string& label) override;
    Result<> focus_window(const std::string& label) override;
    Result<bool> is_window_shown(const std::string& label) override;
    Result<> eval_script(const std::string& webview_label, const std::string& script) override;
    Result<> build_tray(TrayIconOptions options) override;
    void spawn(std::function<void()> task) override { pool_->spawn(std::move(task)); }
    void show_message(MessageDialog dialog) override;
    bool show_message_and_wait(MessageDialog dialog) override;
    ProgressWindowId open_progress(ProgressView view, std::function<void()> on_cancel) override;
    void update_progress(ProgressWindowId id, ProgressView view) override;
    void close_progress(ProgressWindowId id) override;
    Result<> open_with_default_handler(const std::string& address) override;
    void request_exit(int code) override;
    void cleanup_before_exit() override;
    [[noreturn]] void restart() override;

    AppHandle handle() { return AppHandle(shared_from_this()); }

    // Start-up steps driven by Builder::run.
    Result<> initialize_services();
    bool forwarded_to_running_instance() const { return forwarded_; }
    void mark_forwarded() { forwarded_ = true; }
    Result<> create_configured_windows();
    Result<> run_setup_hook();
    // After the event loop: pages must go before the profile they use.
    void destroy_windows();

    // Called by windows and bridges on the event-loop thread.
    void dispatch_window_event(const std::string& label, WindowEvent& event);
    void dispatch_page_load(const std::string& label, const PageLoadEvent& event);
    void dispatch_first_paint(const std::string& label);
    // A document announced itself: it is now the window's page, and what the
    // documents before it made goes.
    void begin_document(const std::string& label, const std::string& token);
    // A load in the window finished, committed or not: if the announced
    // document is no longer there (the one after it never announced
    // itself), what it made goes all the same.
    void check_document_still_shown(const std::string& label);
    // The window closed: its document and all it made go.
    void window_closed(const std::string& label);
    // Checks the command and the page's address first; only a permitted
    // call has its argument text parsed, within limits, and only a call
    // from the window's current document runs.
    void dispatch_page_call(const std::string& label, const std::string& document, const std::string& command,
                            const QString& args_text, Invocation::Responder responder);

    const std::vector<std::unique_ptr<Service>>& services() const { return assembly_.services; }
    std::vector<std::string> window_labels();
    ShellWindow* find_window(const std::string& label);

    // For the page-call groups, on the calling worker. Closes one of the
    // document's images, menus or tray icons (false: not one of its own).
    bool close_page_resource(const PageDocument& document, std::uint64_t id);
    // The app group's listeners for window events: {event} → id, and
    // {event, id} → null.
    Result<nlohmann::json> register_app_listener(const PageDocument& page, const PageArguments& args);
    Result<nlohmann::json> remove_app_listener(const PageDocument& page, const PageArguments& args);

private:
    template <class Operation>
    auto on_window(const std::string& label, Operation operation)
        -> Result<std::invoke_result_t<Operation, ShellWindow&>>;
    Result<> create_window(const WindowConfig& window);
    std::string page_scripts() const;
    void run_page_call(const Invocation& call, const PageDocument& document);
    bool run_core_operation(const std::string& group, const std::string& operation, const Invocation& call,
                            const PageDocument& document);
    // Page-made images, menus and tray icons.
    bool run_page_ui_operation(const std::string& group, const std::string& operation, const Invocation& call,
                               const PageDocument& document);
    void notify_app_listeners(const std::string& label, WindowEvent::Kind kind);
    // Whether the document is still the one its window shows (event loop).
    bool is_current(const PageDocument& document) const;
    // Everything documents of the window made, except `kept`'s, goes.
    void forget_documents(const std::string& label, const std::string& kept_token);
    PageUi& page_ui();

    AppConfig config_;
    Assembly assembly_;
    std::vector<std::string> launch_args_;
    WorkerPool* pool_;  // intentionally never freed: detached workers may outlive the runtime
    std::map<std::string, QPointer<ShellWindow>> windows_;
    // Touched on the event-loop thread only; ids are handed out from any.
    std::map<ProgressWindowId, QPointer<ProgressWindow>> progress_windows_;
    std::atomic<ProgressWindowId> next_progress_id_{1};
    std::unique_ptr<TrayController> tray_;
    QWebEngineProfile* profile_ = nullptr;
    std::unique_ptr<PageUiEffectsQt> page_ui_effects_;
    std::unique_ptr<PageUi> page_ui_;
    std::set<std::string> app_tray_ids_;
    struct AppListener {
        std::uint32_t id = 0;
        std::string event;
    };
    std::map<PageDocument, std::vector<AppListener>> app_listeners_;
    // The token of the document each window shows, once it announced itself.
    std::map<std::string, std::string> documents_;
    std::uint32_t next_listener_id_ = 1;
    bool forwarded_ = false;
    bool cleaned_up_ = false;
};

}  // namespace shell::qt

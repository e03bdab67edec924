#pragma once

#include <QWidget>

#include <string>

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;
class QWebChannel;

namespace shell::qt {

class QtRuntime;
class PageBridge;

// A top-level window holding one web view. Closing it asks the program's
// listeners first; they may veto.
class ShellWindow : public QWidget {
    Q_OBJECT
public:
    ShellWindow(QtRuntime& runtime, std::string label, QWebEngineProfile* profile);
    ~ShellWindow() override;

    const std::string& label() const { return label_; }
    QWebEnginePage* page() const;
    QWebEngineView* view() const { return view_; }

    // Lets the exit sequence close the window without asking the listeners.
    void close_for_exit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void emit_window_event(int kind);

    QtRuntime& runtime_;
    std::string label_;
    QWebEngineView* view_;
    QWebChannel* channel_;
    PageBridge* bridge_;
    bool closing_for_exit_ = false;
};

}  // namespace shell::qt

/*
 * Carries out in Qt what a page asks for in tray icons, popup menus and image decoding, and
 * reports clicks back as DOM events. A menu model is walked into a fresh QMenu at each opening,
 * with small cached copies of its pictures; tray icons persist by rid and open their menus the
 * same way. Predefined items act on the window's web page directly; other clicks are sent under
 * the page's document token, so a document loaded later does not receive them. Menus, pixmaps and
 * tray icons belong on the GUI thread.
 */
#include "qt/page_ui_effects.hpp"

#include <QBuffer>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstring>

#include "qt/page_image_decoder.hpp"
#include "qt/page_scripts.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/shell_window.hpp"

namespace shell::qt {
namespace {

using nlohmann::json;

// One small copy of the picture, at most the side of the largest place it
// is shown in (menus and tray icons); Qt scales it down from there.
QIcon small_icon_of(const Icon& image) {
    // This image borrows the rgba bytes without copying or owning them, so the result must come
    // from scaled() or copy(), which make pixels of their own.
    const QImage view(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                      static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
    const int side = static_cast<int>(shown_picture_side);
    QImage shown = view.width() > side || view.height() > side
                       ? view.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : view.copy();
    return QIcon(QPixmap::fromImage(std::move(shown)));
}

// Accelerators as pages write them ("CmdOrCtrl+Shift+S") in Qt's words.
QKeySequence key_sequence(std::string text) {
    // The bare "Control" comes last: run just before "CmdOrControl", it would leave "CmdOrCtrl"
    // behind after that word's turn had passed. The inner loop ends because "Ctrl" contains none
    // of the words.
    for (const char* word : {"CommandOrControl", "CmdOrCtrl", "CommandOrCtrl", "CmdOrControl", "Control"}) {
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word)) {
            text.replace(at, std::strlen(word), "Ctrl");
        }
    }
    return QKeySequence(QString::fromStdString(text), QKeySequence::PortableText);
}

QWebEnginePage::WebAction web_action(PredefinedItem item) {
    switch (item) {
        case PredefinedItem::Copy:
            return QWebEnginePage::Copy;
        case PredefinedItem::Cut:
            return QWebEnginePage::Cut;
        case PredefinedItem::Paste:
            return QWebEnginePage::Paste;
        case PredefinedItem::SelectAll:
            return QWebEnginePage::SelectAll;
        case PredefinedItem::Undo:
            return QWebEnginePage::Undo;
        case PredefinedItem::Redo:
            return QWebEnginePage::Redo;
        case PredefinedItem::Separator:
            break;
    }
    return QWebEnginePage::NoWebAction;
}

const char* button_name(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return "Left";
        case MouseButton::Right:
            return "Right";
        case MouseButton::Middle:
            return "Middle";
    }
    return "Left";
}

}  // namespace

// The click handler keeps a raw pointer to this struct, so it lives behind a unique_ptr and keeps
// its address while the map changes.
struct PageUiEffectsQt::PageTray {
    TrayModel model;
    std::unique_ptr<QSystemTrayIcon> icon;
};

// Holds the picture weakly, so the cache does not keep full-size pixels alive once menus and trays
// have dropped them.
struct PageUiEffectsQt::ShownPicture {
    std::weak_ptr<const Icon> picture;
    QIcon icon;
};

namespace {

// Builds a QMenu as lay_out_menu walks the page's menu.
class QtMenuLayout : public MenuLayout {
public:
    QtMenuLayout(PageUiEffectsQt& effects, PageDocument page, QMenu& root)
        : effects_(effects), page_(std::move(page)), menus_{&root} {}

    void item(const std::shared_ptr<MenuNode>& child) override {
        QMenu& menu = *menus_.back();
        if (child->kind == MenuKind::Predefined && child->predefined == PredefinedItem::Separator) {
            menu.addSeparator();
            return;
        }
        auto* action = menu.addAction(QString::fromStdString(child->text));
        action->setEnabled(child->enabled);
        if (child->accelerator) action->setShortcut(key_sequence(*child->accelerator));
        if (child->icon) action->setIcon(effects_.shown_icon(child->icon));
        if (child->kind == MenuKind::Check) {
            action->setCheckable(true);
            action->setChecked(child->checked);
        }
        std::weak_ptr<MenuNode> weak = child;
        QObject::connect(
            action, &QAction::triggered, &effects_, [effects = &effects_, page = page_, weak](bool checked) {
                auto item = weak.lock();
                if (!item) return;  // closed while the menu was open
                if (item->kind == MenuKind::Predefined) {
                    if (auto* window = effects->runtime().find_window(page.window))
                        window->page()->triggerAction(web_action(item->predefined));
                    return;
                }
                // Qt has already flipped the tick. It is stored in the model because the next
                // opening builds a new QMenu from it: an item that was false arrives here as true
                // and shows ticked next time.
                if (item->kind == MenuKind::Check) item->checked = checked;
                effects->send_to_page(page, "quorvane:menu", {{"id", item->id}, {"rid", item->rid}});
            });
    }
    void open_submenu(const std::shared_ptr<MenuNode>& child) override {
        auto* sub = menus_.back()->addMenu(QString::fromStdString(child->text));
        sub->setEnabled(child->enabled);
        if (child->icon) sub->setIcon(effects_.shown_icon(child->icon));
        menus_.push_back(sub);
    }
    void close_submenu() override { menus_.pop_back(); }

private:
    PageUiEffectsQt& effects_;
    PageDocument page_;
    // A stack whose last entry receives new items. The root stays at the bottom, so each
    // close_submenu must match an earlier open_submenu.
    std::vector<QMenu*> menus_;
};

}  // namespace

PageUiEffectsQt::PageUiEffectsQt(QtRuntime& runtime, Icon fallback_icon)
    : runtime_(runtime), fallback_icon_(std::make_shared<const Icon>(std::move(fallback_icon))) {}

PageUiEffectsQt::~PageUiEffectsQt() {
    for (auto& [rid, tray] : trays_) tray->icon->hide();
    if (open_menu_) delete open_menu_.data();
}

QIcon PageUiEffectsQt::shown_icon(const std::shared_ptr<const Icon>& picture) {
    if (!picture || picture->rgba.empty()) return QIcon();
    auto found = shown_pictures_.find(picture.get());
    // An address alone does not identify a picture, as a freed one's memory can be reused; the
    // weak pointer must still lead to this very object.
    if (found != shown_pictures_.end() && found->second.picture.lock() == picture) return found->second.icon;
    // Copies of pictures that nothing holds any more go before a new one is made.
    std::erase_if(shown_pictures_, [](const auto& entry) { return entry.second.picture.expired(); });
    QIcon icon = small_icon_of(*picture);
    shown_pictures_[picture.get()] = ShownPicture{picture, icon};
    return icon;
}

Result<Icon> PageUiEffectsQt::decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    return decode_page_image(bytes, limits);
}

// The first call for a rid makes the icon and connects its handler; later calls only replace the
// model and refresh the icon, so clicks are not reported twice.
Result<> PageUiEffectsQt::show_tray(const TrayModel& model) {
    auto& slot = trays_[model.rid];
    if (!slot) {
        slot = std::make_unique<PageTray>();
        slot->icon = std::make_unique<QSystemTrayIcon>();
        PageTray* tray = slot.get();
        connect(slot->icon.get(), &QSystemTrayIcon::activated, this,
                [this, tray](QSystemTrayIcon::ActivationReason why) {
                    MouseButton button = MouseButton::Left;
                    const char* type = "Click";
                    switch (why) {
                        case QSystemTrayIcon::Context:
                            button = MouseButton::Right;
                            break;
                        case QSystemTrayIcon::MiddleClick:
                            button = MouseButton::Middle;
                            break;
                        case QSystemTrayIcon::DoubleClick:
                            type = "DoubleClick";
                            break;
                        default:
                            break;
                    }
                    send_to_page(tray->model.page, "quorvane:tray",
                                 {{"id", tray->model.id},
                                  {"rid", tray->model.rid},
                                  {"type", type},
                                  {"button", button_name(button)},
                                  {"buttonState", "Up"}});
                    // The Context reason opens the menu whatever the model says, Trigger needs
                    // menu_on_left_click, and the other reasons only send the event.
                    if (why == QSystemTrayIcon::Context ||
                        (why == QSystemTrayIcon::Trigger && tray->model.menu_on_left_click))
                        open_tray_menu(*tray);
                });
    }
    slot->model = model;
    slot->icon->setIcon(shown_icon(model.icon ? model.icon : fallback_icon_));
    slot->icon->setToolTip(model.tooltip ? QString::fromStdString(*model.tooltip) : QString());
    // Shown last, once picture and tooltip are in place; Qt warns about a tray icon made visible
    // without a picture.
    slot->icon->setVisible(model.visible);
    return {};
}

// A rid without a tray is ignored, so removing twice is harmless. Erasing destroys the icon and
// with it the connection whose handler points at the tray.
void PageUiEffectsQt::remove_tray(const TrayModel& model) {
    auto found = trays_.find(model.rid);
    if (found == trays_.end()) return;
    found->second->icon->hide();
    trays_.erase(found);
}

void PageUiEffectsQt::open_tray_menu(PageTray& tray) {
    if (tray.model.menu) open_menu(tray.model.page, *tray.model.menu, QCursor::pos());
}

Result<> PageUiEffectsQt::popup_menu(const PageDocument& page, const std::shared_ptr<MenuNode>& node,
                                     std::optional<Point> at) {
    auto* window = runtime_.find_window(page.window);
    if (!window) return fail("no window with the label " + page.window);
    // A given point is relative to the web view: (10, 20) in a view whose corner is at (300, 200)
    // on the screen opens at (310, 220). Without one the menu opens at the mouse pointer.
    open_menu(page, *node, at ? window->view()->mapToGlobal(QPoint(at->x, at->y)) : QCursor::pos());
    return {};
}

// Built from the model each time it opens, so every change a page made
// since shows; deleted once it closes. A page has one menu open at most:
// a new one closes the one before, so menus cannot pile up.
void PageUiEffectsQt::open_menu(const PageDocument& page, const MenuNode& root, const QPoint& where) {
    if (open_menu_) {
        QMenu* previous = open_menu_.data();
        open_menu_.clear();
        previous->hide();
        // A menu that is already hidden does not emit aboutToHide again, so deletion is requested
        // here as well; asking twice does no harm. Deferring it keeps the menu alive until control
        // is back in the event loop.
        previous->deleteLater();
    }
    auto* menu = new QMenu();
    connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // Closed menus go after the chosen action has been delivered.
        QMetaObject::invokeMethod(
            menu, [menu] { menu->deleteLater(); }, Qt::QueuedConnection);
    });
    QtMenuLayout layout(*this, page, *menu);
    lay_out_menu(root, MenuLimits{}, layout);
    open_menu_ = menu;
    menu->popup(where);
}

void PageUiEffectsQt::send_to_page(const PageDocument& page, const char* dom_event, const json& detail) {
    // The JSON goes in as a JavaScript expression: a detail of {"type":"Click"} ends as {detail:
    // {"type":"Click"}}. The dump replaces invalid UTF-8 instead of throwing. The event name is
    // pasted unescaped between single quotes, so callers must pass a fixed name without quotes.
    auto dispatch = std::string("window.dispatchEvent(new CustomEvent('") + dom_event +
                    "', {detail: " + detail.dump(-1, ' ', false, json::error_handler_t::replace) + "}));";
    (void)runtime_.eval_script(page.window, script_for_document(page.token, dispatch));
}

}  // namespace shell::qt

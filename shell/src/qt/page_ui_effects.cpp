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

#include "qt/qt_runtime.hpp"
#include "qt/shell_window.hpp"

namespace shell::qt {
namespace {

using nlohmann::json;

QIcon icon_of(const Icon& image) {
    QImage view(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(view.copy()));
}

// Accelerators as pages write them ("CmdOrCtrl+Shift+S") in Qt's words.
QKeySequence key_sequence(std::string text) {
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

struct PageUiEffectsQt::PageTray {
    TrayModel model;
    std::unique_ptr<QSystemTrayIcon> icon;
};

PageUiEffectsQt::PageUiEffectsQt(QtRuntime& runtime, Icon fallback_icon)
    : runtime_(runtime), fallback_icon_(std::move(fallback_icon)) {}

PageUiEffectsQt::~PageUiEffectsQt() {
    for (auto& [rid, tray] : trays_) tray->icon->hide();
}

Result<Icon> PageUiEffectsQt::decode_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "ico" && format != "jpeg" && format != "jpg")
        return fail("the bytes are not a PNG, ICO or JPEG image");
    // The stated size is checked before any pixels are made, so a small file
    // that claims a huge picture costs nothing.
    const QSize stated = reader.size();
    if (stated.isValid()) {
        if (auto fits = check_image_dimensions(stated.width(), stated.height(), limits); !fits)
            return std::unexpected(fits.error());
    }
    reader.setAllocationLimit(static_cast<int>((limits.max_side * limits.max_side * 4) / (1024 * 1024) + 1));
    QImage image = reader.read();
    if (image.isNull())
        return fail("the " + format.toUpper().toStdString() +
                    " image cannot be read: " + reader.errorString().toStdString());
    if (auto fits = check_image_dimensions(image.width(), image.height(), limits); !fits)
        return std::unexpected(fits.error());
    image = image.convertToFormat(QImage::Format_RGBA8888);
    Icon decoded{static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()), {}};
    const auto row_bytes = static_cast<std::size_t>(image.width()) * 4;
    decoded.rgba.resize(row_bytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(decoded.rgba.data() + row_bytes * static_cast<std::size_t>(y), image.constScanLine(y),
                    row_bytes);
    }
    return decoded;
}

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
                    if (why == QSystemTrayIcon::Context ||
                        (why == QSystemTrayIcon::Trigger && tray->model.menu_on_left_click))
                        open_tray_menu(*tray);
                });
    }
    slot->model = model;
    slot->icon->setIcon(icon_of(model.icon ? *model.icon : fallback_icon_));
    slot->icon->setToolTip(model.tooltip ? QString::fromStdString(*model.tooltip) : QString());
    slot->icon->setVisible(model.visible);
    return {};
}

void PageUiEffectsQt::remove_tray(const TrayModel& model) {
    auto found = trays_.find(model.rid);
    if (found == trays_.end()) return;
    found->second->icon->hide();
    trays_.erase(found);
}

void PageUiEffectsQt::open_tray_menu(PageTray& tray) {
    if (!tray.model.menu) return;
    if (auto* menu = build_menu(tray.model.page, *tray.model.menu, MenuLimits{})) menu->popup(QCursor::pos());
}

Result<> PageUiEffectsQt::popup_menu(const std::string& page, const std::shared_ptr<MenuNode>& node,
                                     std::optional<Point> at) {
    auto* window = runtime_.find_window(page);
    if (!window) return fail("no window with the label " + page);
    auto* menu = build_menu(page, *node, MenuLimits{});
    const QPoint where = at ? window->view()->mapToGlobal(QPoint(at->x, at->y)) : QCursor::pos();
    menu->popup(where);
    return {};
}

// Built from the model each time it opens, so every change a page made
// since shows; deleted once it closes.
QMenu* PageUiEffectsQt::build_menu(const std::string& page, const MenuNode& root, const MenuLimits& limits) {
    auto* menu = new QMenu();
    connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // Closed menus go after the chosen action has been delivered.
        QMetaObject::invokeMethod(
            menu, [menu] { menu->deleteLater(); }, Qt::QueuedConnection);
    });
    std::size_t budget = limits.max_shown_items;
    fill_menu(*menu, page, root, 0, budget);
    return menu;
}

void PageUiEffectsQt::fill_menu(QMenu& menu, const std::string& page, const MenuNode& node, std::size_t depth,
                                std::size_t& budget) {
    const MenuLimits limits;
    for (const auto& child : node.children) {
        if (budget == 0) return;
        --budget;
        const QString text = QString::fromStdString(child->text);
        if (child->kind == MenuKind::Submenu) {
            auto* sub = menu.addMenu(text);
            sub->setEnabled(child->enabled);
            if (child->icon) sub->setIcon(icon_of(*child->icon));
            if (depth + 1 < limits.max_depth) fill_menu(*sub, page, *child, depth + 1, budget);
            continue;
        }
        if (child->kind == MenuKind::Predefined && child->predefined == PredefinedItem::Separator) {
            menu.addSeparator();
            continue;
        }
        auto* action = menu.addAction(text);
        action->setEnabled(child->enabled);
        if (child->accelerator) action->setShortcut(key_sequence(*child->accelerator));
        if (child->icon) action->setIcon(icon_of(*child->icon));
        if (child->kind == MenuKind::Check) {
            action->setCheckable(true);
            action->setChecked(child->checked);
        }
        std::weak_ptr<MenuNode> weak = child;
        connect(action, &QAction::triggered, this, [this, page, weak](bool checked) {
            auto item = weak.lock();
            if (!item) return;  // closed while the menu was open
            if (item->kind == MenuKind::Predefined) {
                if (auto* window = runtime_.find_window(page))
                    window->page()->triggerAction(web_action(item->predefined));
                return;
            }
            if (item->kind == MenuKind::Check) item->checked = checked;
            send_to_page(page, "quorvane:menu", {{"id", item->id}, {"rid", item->rid}});
        });
    }
}

void PageUiEffectsQt::send_to_page(const std::string& page, const char* dom_event, const json& detail) {
    auto script = std::string("window.dispatchEvent(new CustomEvent('") + dom_event +
                  "', {detail: " + detail.dump(-1, ' ', false, json::error_handler_t::replace) + "}));";
    (void)runtime_.eval_script(page, script);
}

}  // namespace shell::qt

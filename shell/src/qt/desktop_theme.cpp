#include "qt/desktop_theme.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace shell::qt {

std::string desktop_color_scheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return "dark";
        case Qt::ColorScheme::Light:
            return "light";
        default:
            break;
    }
#endif
    // Older Qt, or a desktop that does not say: a dark window background
    // means a dark scheme.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    return window.lightness() < text.lightness() ? "dark" : "light";
}

}  // namespace shell::qt

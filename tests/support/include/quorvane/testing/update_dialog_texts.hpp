/*
 * Builds the expected shell::MessageDialog values from a title, a message, a kind and an optional
 * pair of button labels. Only the update offer carries that pair; the others pass std::nullopt.
 */
#pragma once

// The update dialogs exactly as a user sees them: the one place tests spell
// out their titles, messages and buttons.

#include <shell/dialog.hpp>
#include <string>

namespace quorvane::testing::update_dialogs {

// The version goes in as given and the full stop follows it directly, so "1.2" ends the first
// sentence as "1.2.".
inline shell::MessageDialog offer(const std::string& version) {
    return {"Доступно обновление",
            "Доступна новая версия Quorvane " + version + ". Скачать и установить обновление?",
            shell::MessageKind::Info, shell::MessageDialog::Choice{"Скачать и установить", "Позже"}};
}

inline shell::MessageDialog up_to_date() {
    return {"Обновления Quorvane", "У вас установлена последняя версия Quorvane.", shell::MessageKind::Info,
            std::nullopt};
}

inline shell::MessageDialog already_running() {
    return {"Quorvane", "Проверка обновлений уже выполняется.", shell::MessageKind::Info, std::nullopt};
}

// A blank line separates the reason from the sentence here, while install_failure starts it on the
// very next line.
inline shell::MessageDialog check_failure(const std::string& text) {
    return {"Ошибка проверки обновлений", "Не удалось проверить наличие обновлений.\n\n" + text,
            shell::MessageKind::Error, std::nullopt};
}

inline shell::MessageDialog install_failure(const std::string& text) {
    return {"Ошибка обновления", "Не удалось скачать или установить обновление:\n" + text,
            shell::MessageKind::Error, std::nullopt};
}

}  // namespace quorvane::testing::update_dialogs

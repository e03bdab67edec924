/*
 * Builds the update flow's message boxes as plain values; showing them, and waiting for an answer
 * or not, is left to the caller. Error texts and the version go into the message exactly as
 * passed, so they must already be fit for a user to read.
 */
#include "updates/flow/update_dialogs.hpp"

namespace quorvane::updates {

shell::MessageDialog already_running_notice() {
    return {.title = "Quorvane",
            .message = "Проверка обновлений уже выполняется.",
            .kind = shell::MessageKind::Info,
            .choice = std::nullopt};
}

shell::MessageDialog check_failure_dialog(const std::string& error_text) {
    return {.title = "Ошибка проверки обновлений",
            .message = "Не удалось проверить наличие обновлений.\n\n" + error_text,
            .kind = shell::MessageKind::Error,
            .choice = std::nullopt};
}

shell::MessageDialog up_to_date_notice() {
    return {.title = "Обновления Quorvane",
            .message = "У вас установлена последняя версия Quorvane.",
            .kind = shell::MessageKind::Info,
            .choice = std::nullopt};
}

shell::MessageDialog update_offer(const std::string& version) {
    // The one dialog here with a choice: offer_and_install begins the download only if showing it
    // yields true, so declining ends the flow before any update state is created.
    return {.title = "Доступно обновление",
            .message = "Доступна новая версия Quorvane " + version + ". Скачать и установить обновление?",
            .kind = shell::MessageKind::Info,
            .choice = shell::MessageDialog::Choice{.accept = "Скачать и установить", .decline = "Позже"}};
}

shell::MessageDialog install_failure_dialog(const std::string& error_text) {
    return {.title = "Ошибка обновления",
            .message = "Не удалось скачать или установить обновление:\n" + error_text,
            .kind = shell::MessageKind::Error,
            .choice = std::nullopt};
}

}  // namespace quorvane::updates

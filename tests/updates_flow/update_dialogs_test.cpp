#include "updates/flow/update_dialogs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

struct DialogCase {
    std::string name;
    shell::MessageDialog dialog;
    std::string title;
    std::string message;
    shell::MessageKind kind;
    std::optional<std::pair<std::string, std::string>> buttons;  // accept, decline; none: a single OK
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class UpdateDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(UpdateDialogs, CarryTheirExactTitleMessageKindAndButtons) {
    const auto& c = GetParam();
    EXPECT_EQ(c.dialog.title, c.title);
    EXPECT_EQ(c.dialog.message, c.message);
    EXPECT_EQ(c.dialog.kind, c.kind);
    ASSERT_EQ(c.dialog.choice.has_value(), c.buttons.has_value());
    if (c.buttons) {
        EXPECT_EQ(c.dialog.choice->accept, c.buttons->first);
        EXPECT_EQ(c.dialog.choice->decline, c.buttons->second);
    }
}

const std::string download_404 = "`Download request failed with status: 404 Not Found`";

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateDialogs,
    ::testing::Values(
        DialogCase{"already_running", already_running_notice(), "Quorvane",
                   "Проверка обновлений уже выполняется.", shell::MessageKind::Info, std::nullopt},
        DialogCase{"check_failure",
                   check_failure_dialog("Could not fetch a valid release JSON from the remote"),
                   "Ошибка проверки обновлений",
                   "Не удалось проверить наличие обновлений.\n\nCould not fetch a valid release JSON from "
                   "the remote",
                   shell::MessageKind::Error, std::nullopt},
        DialogCase{"up_to_date", up_to_date_notice(), "Обновления Quorvane",
                   "У вас установлена последняя версия Quorvane.", shell::MessageKind::Info, std::nullopt},
        DialogCase{"offer", update_offer("0.2.0"), "Доступно обновление",
                   "Доступна новая версия Quorvane 0.2.0. Скачать и установить обновление?",
                   shell::MessageKind::Info,
                   std::pair<std::string, std::string>{"Скачать и установить", "Позже"}},
        DialogCase{"offer_with_prerelease", update_offer("1.0.0-rc.1+build.5"), "Доступно обновление",
                   "Доступна новая версия Quorvane 1.0.0-rc.1+build.5. Скачать и установить обновление?",
                   shell::MessageKind::Info,
                   std::pair<std::string, std::string>{"Скачать и установить", "Позже"}},
        DialogCase{"install_failure", install_failure_dialog(download_404), "Ошибка обновления",
                   "Не удалось скачать или установить обновление:\n" + download_404,
                   shell::MessageKind::Error, std::nullopt},
        // The service's text goes in unchanged, braces and all: it is not a format string.
        DialogCase{"install_failure_text_is_not_a_format",
                   install_failure_dialog("odd {} text {0}\nsecond line"), "Ошибка обновления",
                   "Не удалось скачать или установить обновление:\nodd {} text {0}\nsecond line",
                   shell::MessageKind::Error, std::nullopt}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::updates

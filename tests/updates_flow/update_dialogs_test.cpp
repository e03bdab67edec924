/*
 * Compares the dialogs that the flow's builder functions return with expected ones kept in a test
 * library. A table pairs a builder's result with the expected dialog under a case name, and one
 * parameterised test compares the pair part by part. The builders are plain calls, so no runtime,
 * server or thread takes part.
 */
#include "updates/flow/update_dialogs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <quorvane/testing/update_dialog_texts.hpp>
#include <string>
#include <vector>

namespace quorvane::updates {
namespace {

namespace expected = quorvane::testing::update_dialogs;

struct DialogCase {
    std::string name;
    shell::MessageDialog dialog;
    shell::MessageDialog expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the case name instead of the bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class UpdateDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(UpdateDialogs, CarryTheirExactTitleMessageKindAndButtons) {
    const auto& [name, dialog, wanted] = GetParam();
    EXPECT_EQ(dialog.title, wanted.title);
    EXPECT_EQ(dialog.message, wanted.message);
    EXPECT_EQ(dialog.kind, wanted.kind);
    // Ends the test on a mismatch, because the lines below dereference dialog.choice whenever
    // wanted.choice holds a value.
    ASSERT_EQ(dialog.choice.has_value(), wanted.choice.has_value());
    if (wanted.choice) {
        EXPECT_EQ(dialog.choice->accept, wanted.choice->accept);
        EXPECT_EQ(dialog.choice->decline, wanted.choice->decline);
    }
}

const std::string download_404 = "`Download request failed with status: 404 Not Found`";

// The last argument turns the case names into test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateDialogs,
    ::testing::Values(DialogCase{"already_running", already_running_notice(), expected::already_running()},
                      DialogCase{
                          "check_failure",
                          check_failure_dialog("Could not fetch a valid release JSON from the remote"),
                          expected::check_failure("Could not fetch a valid release JSON from the remote")},
                      DialogCase{"up_to_date", up_to_date_notice(), expected::up_to_date()},
                      DialogCase{"offer", update_offer("0.2.0"), expected::offer("0.2.0")},
                      DialogCase{"offer_with_prerelease", update_offer("1.0.0-rc.1+build.5"),
                                 expected::offer("1.0.0-rc.1+build.5")},
                      DialogCase{"install_failure", install_failure_dialog(download_404),
                                 expected::install_failure(download_404)},
                      // The service's text goes in unchanged, braces and all: it is not a format string.
                      DialogCase{"install_failure_text_is_not_a_format",
                                 install_failure_dialog("odd {} text {0}\nsecond line"),
                                 expected::install_failure("odd {} text {0}\nsecond line")}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::updates

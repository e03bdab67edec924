#include "updates/delivery/hand_off_record.hpp"

#include "updates/check/semantic_version.hpp"
#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {

namespace {

std::filesystem::path record_file(const std::filesystem::path& state_folder) {
    return state_folder / "last-hand-off.json";
}
std::filesystem::path marks_file(const std::filesystem::path& state_folder) {
    return state_folder / "failed-hand-offs.json";
}

// Compares parsed versions, not text. A string that does not parse equals nothing, not even
// itself, so an unreadable running version counts neither as a failure nor as an arrival.
bool same_version(std::string_view left, std::string_view right) {
    auto a = parse_semantic_version(left);
    auto b = parse_semantic_version(right);
    return a && b && *a == *b;
}

std::optional<HandOffRecord> read_record(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto text = [&](const char* name) -> std::optional<std::string> {
        auto found = value.find(name);
        if (found == value.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto from = text("from");
    auto to = text("to");
    auto kind = text("kind");
    auto time = value.find("time");
    // An unknown kind has to be refused here, because the choice below would turn it into a full
    // package.
    if (!from || !to || !kind || (*kind != "delta" && *kind != "full") || time == value.end() ||
        !time->is_number_integer())
        return std::nullopt;
    return HandOffRecord{*from, *to, *kind == "delta" ? HandOffKind::Delta : HandOffKind::Full,
                         time->get<std::int64_t>()};
}

FailedHandOffs read_marks(const nlohmann::json& entry) {
    FailedHandOffs marks;
    if (!entry.is_object()) return marks;
    if (auto delta = entry.find("delta_failed"); delta != entry.end() && delta->is_boolean())
        marks.delta_failed = delta->get<bool>();
    // The cap of 1000 keeps the cast to int and the later increment from overflowing. A negative
    // or fractional number is not unsigned and leaves the count at 0.
    if (auto full = entry.find("full_failures_in_a_row"); full != entry.end() && full->is_number_unsigned())
        marks.full_failures_in_a_row =
            static_cast<int>(std::min<std::uint64_t>(full->get<std::uint64_t>(), 1000));
    if (auto last = entry.find("last_full_failure"); last != entry.end() && last->is_number_integer())
        marks.last_full_failure = last->get<std::int64_t>();
    return marks;
}

nlohmann::json marks_json(const FailedHandOffs& marks) {
    return {{"delta_failed", marks.delta_failed},
            {"full_failures_in_a_row", marks.full_failures_in_a_row},
            {"last_full_failure", marks.last_full_failure}};
}

}  // namespace

std::string_view hand_off_kind_name(HandOffKind kind) {
    return kind == HandOffKind::Delta ? "delta" : "full";
}

std::expected<void, std::string> write_hand_off_record(const std::filesystem::path& state_folder,
                                                       const HandOffRecord& record) {
    return write_state_file(record_file(state_folder), {{"from", record.from_version},
                                                        {"to", record.to_version},
                                                        {"kind", hand_off_kind_name(record.kind)},
                                                        {"time", record.time}});
}

FailedHandOffs failed_hand_offs(const std::filesystem::path& state_folder, const std::string& to_version) {
    const auto all = read_state_file(marks_file(state_folder));
    if (!all || !all->is_object()) return {};
    // Tries each key with same_version, because a key may spell the same version differently.
    for (const auto& [version, entry] : all->items())
        if (same_version(version, to_version)) return read_marks(entry);
    return {};
}

std::optional<HandOffOutcome> review_last_hand_off(const std::filesystem::path& state_folder,
                                                   std::string_view running_version, std::int64_t now) {
    const auto kept = read_state_file(record_file(state_folder));
    // Removed first: a record is judged once, whatever happens next.
    remove_state_file(record_file(state_folder));
    if (!kept) return std::nullopt;
    const auto record = read_record(*kept);
    if (!record) return std::nullopt;

    // With a record from 1.0.0 to 1.1.0, running 1.0.0 is a failure and running 1.1.0 clears the
    // marks. Running 1.2.0 is neither: the marks file stays, and the outcome carries empty marks.
    HandOffOutcome outcome{*record, same_version(running_version, record->from_version), {}};
    if (!outcome.failed) {
        if (same_version(running_version, record->to_version)) remove_state_file(marks_file(state_folder));
        return outcome;
    }
    nlohmann::json all = read_state_file(marks_file(state_folder)).value_or(nlohmann::json::object());
    // Other versions' marks are written back with this one. A value that is no object is replaced,
    // since indexing an array by a string key would throw.
    if (!all.is_object()) all = nlohmann::json::object();
    FailedHandOffs marks = failed_hand_offs(state_folder, record->to_version);
    if (record->kind == HandOffKind::Delta) {
        marks.delta_failed = true;
    } else {
        // A failed delta leaves this count alone, so the pause depends on full packages only.
        ++marks.full_failures_in_a_row;
        marks.last_full_failure = now;
    }
    all[record->to_version] = marks_json(marks);
    (void)write_state_file(marks_file(state_folder), all);
    outcome.marks = marks;
    return outcome;
}

void forget_last_hand_off(const std::filesystem::path& state_folder) {
    remove_state_file(record_file(state_folder));
}

bool automatic_offer_paused(const FailedHandOffs& marks, std::int64_t now) {
    // With two failures, the last at 1000000, the offer is paused up to 1086399 and returns at
    // 1086400. The last condition ends the pause when the clock was set back to before the
    // failure.
    return marks.full_failures_in_a_row >= 2 && now - marks.last_full_failure < full_package_pause_seconds &&
           now >= marks.last_full_failure;
}

}  // namespace quorvane::updates

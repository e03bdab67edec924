/*
 * Collects what the update logger writes so that a test can compare it as plain values.
 * Constructing a CapturedRecords attaches a sink and opens the level; each message is then copied
 * into the sink, and records() returns a snapshot that later messages don't change. The helpers at
 * the end build the records a test expects.
 */
#include "captured_records.hpp"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <ostream>

#include "updates/flow/update_log.hpp"

namespace quorvane::updates::testing {

class RecordSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

protected:
    // base_sink already holds mutex_ when it calls this, so locking it here again would deadlock.
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The message only views its name and payload, so both are copied to outlive the call.
        records_.push_back({message.level,
                            std::string(message.logger_name.data(), message.logger_name.size()),
                            std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Record> records_;
};

void PrintTo(const Record& record, std::ostream* out) {
    *out << spdlog::level::to_string_view(record.level).data() << " [" << record.target << "] "
         << record.text;
}

CapturedRecords::CapturedRecords() : sink_(std::make_shared<RecordSink>()) {
    update_log().sinks().push_back(sink_);
    update_log().set_level(spdlog::level::trace);
}

CapturedRecords::~CapturedRecords() {
    update_log().set_level(spdlog::level::off);
    auto& sinks = update_log().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<Record> CapturedRecords::records() const { return sink_->records(); }

Record info(std::string text) { return {spdlog::level::info, "app_lib::updates", std::move(text)}; }
Record warning(std::string text) { return {spdlog::level::warn, "app_lib::updates", std::move(text)}; }
Record error(std::string text) { return {spdlog::level::err, "app_lib::updates", std::move(text)}; }

}  // namespace quorvane::updates::testing

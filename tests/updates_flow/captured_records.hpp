#pragma once

// Attaches a collecting sink to the update flow's logger and raises its level
// for the lifetime of the object; restores the silent default afterwards.

#include <spdlog/common.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::updates::testing {

struct Record {
    spdlog::level::level_enum level;
    std::string target;
    std::string text;

    bool operator==(const Record&) const = default;
};

// Readable failure messages.
void PrintTo(const Record& record, std::ostream* out);

class RecordSink;

class CapturedRecords {
public:
    CapturedRecords();
    ~CapturedRecords();
    CapturedRecords(const CapturedRecords&) = delete;
    CapturedRecords& operator=(const CapturedRecords&) = delete;

    std::vector<Record> records() const;

private:
    std::shared_ptr<RecordSink> sink_;
};

Record info(std::string text);
Record warning(std::string text);
Record error(std::string text);

}  // namespace quorvane::updates::testing

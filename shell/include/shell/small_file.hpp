#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// Reading back the small files a program keeps for itself (records, state,
// settings) the one safe way: the name is opened as itself, never through a
// link, and only a regular file no bigger than the caller's cap is read.
// Anything else is refused before a byte is read, so a link planted in its
// place cannot redirect the read, a pipe cannot stall it and a huge file
// cannot fill memory.
namespace shell::platform {

enum class SmallFileRefusal {
    Missing,          // nothing by that name
    Link,             // a symbolic link or another reparse point
    NotARegularFile,  // a folder, a pipe, a device...
    TooBig,           // more bytes than the cap
    Unreadable,       // the system refused to open or read it
};

struct SmallFileError {
    SmallFileRefusal refusal;
    std::error_code error;  // the system's error, where there was one
};

// The whole content of `file`, of at most `size_cap` bytes.
std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& file,
                                                           std::uint64_t size_cap);

// What a refusal says, in English, for logs and error texts.
std::string small_file_refusal_text(const SmallFileError& error);

}  // namespace shell::platform

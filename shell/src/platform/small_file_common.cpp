/*
 * Turns the refusal from a small-file read into a short English clause; only the clause for an
 * unreadable file carries the system's error text.
 */
#include <shell/platform_files.hpp>
#include <shell/small_file.hpp>

namespace shell::platform {

std::string small_file_refusal_text(const SmallFileError& error) {
    switch (error.refusal) {
        case SmallFileRefusal::Missing:
            return "it does not exist";
        case SmallFileRefusal::Link:
            return "it is a link";
        case SmallFileRefusal::NotARegularFile:
            return "it is not a regular file";
        case SmallFileRefusal::TooBig:
            return "it is too big";
        case SmallFileRefusal::Unreadable:
            break;
    }
    // Of the listed refusals only Unreadable gets here, as the others return above.
    return "it cannot be read: " + error_text(error.error);
}

}  // namespace shell::platform

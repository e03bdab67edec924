#pragma once

#ifndef _WIN32

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace shell::platform {

// Starts a program that inherits standard input, output and error and no
// other descriptor of this process, whatever flags those carry: the client's
// sockets, pipes, locks and open files stay its own. A program name without a
// '/' is looked up on the search path. Its own session detaches it from the
// client's terminal and process group, so it outlives the client. The child's
// id, or the error number of a failed start.
std::expected<pid_t, int> start_child(const std::string& program, const std::vector<std::string>& arguments,
                                      bool own_session);

}  // namespace shell::platform

#endif

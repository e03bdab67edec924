#pragma once

// Starting a program for a test with an environment of the test's choosing,
// its standard output into a file, and waiting for it or killing it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::updates::download_testing {

class ChildProcess {
public:
    // `arguments` start with the program, which is looked up in PATH.
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::filesystem::path& output);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return pid_ > 0; }
    // The exit status; -1 when it did not exit normally.
    int wait();
    void kill();

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

}  // namespace quorvane::updates::download_testing

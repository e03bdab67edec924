/*
 * Runs Chromium as a child process on one page and collects the document it prints to standard
 * output. A temporary profile folder feeds both the command line and the environment, whose
 * strings are then turned into the pointer arrays that posix_spawnp expects. The parent closes its
 * write end of the pipe, reads until end of file and only then waits for the child. Failures come
 * back as text instead of exceptions.
 */
#include "headless_chromium.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <quorvane/testing/temp_folder.hpp>
#include <string_view>
#include <vector>

extern char** environ;

namespace quorvane::testing {

namespace {

// The switch --dump-dom makes the browser print the serialised document to standard output, which
// the caller reads through a pipe.
std::vector<std::string> arguments(const ChromiumPage& page, const std::filesystem::path& profile) {
    std::vector<std::string> args{
        QUORVANE_CHROMIUM_EXECUTABLE,
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--no-first-run",
        "--no-default-browser-check",
        "--hide-scrollbars",
        "--mute-audio",
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--user-data-dir=" + profile.string(),
        "--window-size=" + std::to_string(page.window_width) + "," + std::to_string(page.window_height),
        "--dump-dom",
    };
    if (page.reduced_motion) {
        args.emplace_back("--force-prefers-reduced-motion");
    }
    if (!page.screenshot.empty()) {
        args.push_back("--screenshot=" + page.screenshot.string());
    }
    args.push_back(page.url);
    return args;
}

// The browser keeps crash-report settings and caches under the home and XDG
// folders whatever its profile folder is; point them into the throw-away
// profile so a test run leaves nothing behind.
std::vector<std::string> environment(const std::filesystem::path& profile) {
    const std::vector<std::string> redirected{"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        // Cuts at the first '=', so "HOME=/root" gives "HOME". Inherited entries with a redirected
        // name are dropped, which leaves one value for each after the loop below.
        const auto name = variable.substr(0, variable.find('='));
        if (std::ranges::find(redirected, name) == redirected.end()) {
            env.emplace_back(variable);
        }
    }
    for (const auto& name : redirected) {
        env.push_back(name + "=" + (profile / "home").string());
    }
    return env;
}

// The pointers lead into the strings passed in, which must stay alive and unchanged until the
// spawn. The closing null marks the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::expected<std::string, std::string> load_in_headless_chromium(const ChromiumPage& page) {
    TempFolder profile;

    std::array<int, 2> out{};
    // Close-on-exec keeps the raw pipe ends out of the browser; the copy that dup2 makes on
    // standard output does not carry the flag.
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string log = page.log.empty() ? std::string("/dev/null") : page.log.string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    auto args = arguments(page, profile.path());
    auto env = environment(profile.path());
    auto argv = pointers(args);
    auto envp = pointers(env);

    pid_t pid = 0;
    // The error number is the return value, not errno, hence strerror(spawned) below.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::unexpected(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    }

    std::string dom;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        // Reading comes before waiting because a document larger than the pipe's buffer would
        // block the browser, and both sides would wait for each other. End of file arrives only
        // because the parent has closed its own write end.
        const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
        if (n > 0) {
            dom.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A browser killed by a signal fails the first test. The message shows the raw wait status, so
    // exit code 1 reads as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected("chromium ended with status " + std::to_string(status) + "; see " + log);
    }
    return dom;
}

}  // namespace quorvane::testing

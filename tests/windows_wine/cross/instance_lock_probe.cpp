// Tries the single-instance lock from a process of its own:
//   instance_lock_probe LOCK_NAME [HOLD_MS]
// Exit status 0: taken (and held HOLD_MS before ending; the holder may be
// killed meanwhile), 1: held by another process, 2: error.
#include <shell/instance_lock.hpp>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto lock = shell::platform::InstanceLock::try_take(argv[1]);
    if (!lock) {
        std::fprintf(stderr, "%s\n", lock.error().c_str());
        return 2;
    }
    if (!*lock) return 1;
    if (argc > 2) {
        // Tells the test that the lock is held, then keeps it.
        std::puts("held");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    }
    return 0;
}

#pragma once

#include <shell/dialog.hpp>

#include <functional>

namespace shell::qt {

// Shows a native message dialog without an owner and without blocking the
// event loop; on_closed receives true only for the accept (or single OK)
// button. Must be called on the event-loop thread.
void present_message(const MessageDialog& dialog, std::function<void(bool accepted)> on_closed);

// From a worker: waits until the user closes the dialog while the event
// loop keeps running. On the event-loop thread: runs a nested loop.
bool present_message_and_wait(const MessageDialog& dialog);

}  // namespace shell::qt

#pragma once

namespace quorvane {

// The whole of start-up: assembles the application and hands it to the
// shell. Returns the exit code when the event loop ends.
int run_application(int argc, char** argv);

}  // namespace quorvane

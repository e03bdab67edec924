#pragma once

#include <shell/builder.hpp>

namespace quorvane {

// The program's services, state, handlers and setup hook, in start-up
// order, ready to run with a configuration.
shell::Builder assemble_application();

// The whole of start-up: assembles the application and hands it to the
// shell. Returns the exit code when the event loop ends.
int run_application(int argc, char** argv);

}  // namespace quorvane

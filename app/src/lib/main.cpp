/*
 * Passes the command line on and returns run_application's result as exit code.
 */
#include "lib/startup.hpp"

int main(int argc, char** argv) { return quorvane::run_application(argc, argv); }

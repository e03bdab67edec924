/*
 * Hands the arguments after the program name to the release tool and turns an escaped exception
 * into exit status 1.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "release/command_line.hpp"

int main(int argc, char** argv) {
    try {
        return quorvane::release::run_release_tool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "quorvane-release: " << error.what() << '\n';
        return 1;
    }
}

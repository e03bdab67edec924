// A sequence of store and path operations from one page, as a JSON list of
// [operation, arguments] pairs. Whatever the names and values, nothing may be
// written outside the data folder and nothing may follow a link out of it.
#include "fuzz_support.hpp"

#include "core/path_operations.hpp"
#include "core/store_operations.hpp"

#include <shell/page_arguments.hpp>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvane::fuzzing::require;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto steps = shell::parse_bounded_json(input);
    if (!steps || !steps->is_array()) return 0;

    static const auto outer = quorvane::fuzzing::scratch_folder("store_paths");
    const auto data_folder = outer / "data";
    std::filesystem::remove_all(outer);
    std::filesystem::create_directories(data_folder);
    // A link inside pointing out: stores must never write through it.
    std::filesystem::create_directory_symlink(outer / "elsewhere", data_folder / "link");

    shell::PathContext context;
    context.set(shell::BaseDirectory::app_data, data_folder);
    shell::StoreRegistry stores(data_folder);
    for (const auto& step : *steps) {
        if (!step.is_array() || step.size() != 2 || !step[0].is_string()) continue;
        const auto& operation = step[0].get_ref<const std::string&>();
        if (operation.starts_with("path:")) {
            (void)shell::run_path_operation(std::string_view(operation).substr(5), step[1], context);
        } else {
            (void)shell::run_store_operation(operation, step[1], stores);
        }
    }
    std::filesystem::remove(data_folder / "link");
    require(quorvane::fuzzing::entries_outside(outer, data_folder).empty(),
            "nothing is written outside the data folder");
    return 0;
}

// The shell checks every page call before it runs it, so one check should
// cost far less than the call it guards.
#include <shell/permissions.hpp>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The table is parsed on the first call and shared by the benchmarks after that. If parsing fails,
// the initializer throws and the static stays unset, so a later call would read the file again.
const shell::PermissionTable& table() {
    static const shell::PermissionTable parsed = [] {
        std::ifstream in(QUORVANE_PERMISSIONS_CONFIGURED);
        std::ostringstream text;
        text << in.rdbuf();
        auto result = shell::PermissionTable::parse(text.str());
        if (!result) throw std::runtime_error(result.error().message);
        return *result;
    }();
    return parsed;
}

void run_check(benchmark::State& state, const char* command, const shell::CallOrigin& origin, bool expected) {
    // Taking the table before the loop keeps file reading and parsing out of the measured time.
    const auto& permissions = table();
    for (auto _ : state) {
        auto result = permissions.check(command, origin);
        benchmark::DoNotOptimize(result);
        // A wrong outcome marks the run as failed, so a time is not reported for a check that went
        // the other way.
        if (result.has_value() != expected) state.SkipWithError("unexpected check result");
    }
}

void BM_ServicePageCall(benchmark::State& state) {
    const shell::CallOrigin origin{
        "main", "main", std::string("https://") + QUORVANE_CONFIGURED_SERVICE_HOST + "/course/12?tab=2",
        false};
    run_check(state, "plugin:store|set", origin, true);
}
BENCHMARK(BM_ServicePageCall);

void BM_SplashPageCall(benchmark::State& state) {
    run_check(state, "open_external", {"main", "main", "qrc://localhost/index.html", true}, true);
}
BENCHMARK(BM_SplashPageCall);

void BM_RefusedOtherHostCall(benchmark::State& state) {
    // Command and labels match BM_ServicePageCall; the page address differs, so the expected
    // refusal depends on where the call comes from.
    run_check(state, "plugin:store|set", {"main", "main", "https://elsewhere.example/page", false}, false);
}
BENCHMARK(BM_RefusedOtherHostCall);

}  // namespace

BENCHMARK_MAIN();

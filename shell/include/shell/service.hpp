#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shell/error.hpp>
#include <shell/events.hpp>
#include <shell/invocation.hpp>
#include <shell/updater_settings.hpp>
#include <string>
#include <string_view>

namespace shell {

// A building block registered with the Builder. Services initialise in
// registration order, after the shell's own core; a failed initialisation
// stops start-up.
class Service {
public:
    virtual ~Service() = default;

    // The group name of its page operations ("plugin:" + name + "|" + op).
    virtual std::string_view name() const = 0;
    virtual Result<> initialize(const AppHandle& app) { (void)app; return {}; }
    // Called once by the exit clean-up on the event-loop thread: release
    // what must not outlive the process's wish to end (locks, sockets).
    virtual void shutdown() {}
    // Script placed into every page at document creation, if any.
    virtual std::string page_script() const { return {}; }
    // Closes a resource this service handed to a page (e.g. a loaded
    // store); false when the id is not one of its own.
    virtual bool close_resource(std::uint64_t id) {
        (void)id;
        return false;
    }
    // Runs one page operation of this service (already admitted by the
    // permission check) on a worker thread. False: no such operation.
    virtual bool handle(std::string_view operation, const Invocation& call) {
        (void)operation;
        (void)call;
        return false;
    }
};

// The shell's services; the toolkit backend provides them.
std::unique_ptr<Service> single_instance_service(SecondLaunchHandler on_second_launch);
std::unique_ptr<Service> dialog_service();
// The update service refuses to start when `check` refuses the configured
// update settings; the program supplies the check, so that start-up and the
// update check read endpoint addresses through one parser.
using UpdaterSettingsCheck = std::function<Result<>(const UpdaterSettings&)>;
std::unique_ptr<Service> update_service(UpdaterSettingsCheck check);
std::unique_ptr<Service> open_service();
std::unique_ptr<Service> store_service();

}  // namespace shell

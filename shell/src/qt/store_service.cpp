// The store service: key-value stores kept as JSON files in the per-user
// data folder, for pages the permission table admits.
#include <shell/service.hpp>

#include "core/store_operations.hpp"
#include "core/store_registry.hpp"
#include "core/user_data_dir.hpp"

#include <memory>

namespace shell {
namespace {

class StoreService : public Service {
public:
    std::string_view name() const override { return "store"; }

    Result<> initialize(const AppHandle& app) override {
        auto folder = user_data_dir(app.config().identity.identifier);
        // Without a folder registry_ stays null, and handle() and close_resource() both refuse
        // from then on.
        if (!folder) return std::unexpected(folder.error());
        registry_ = std::make_unique<StoreRegistry>(std::move(*folder));
        return {};
    }

    // Each operation name is passed on as it is and the outcome answered here, so this never
    // returns false.
    bool handle(std::string_view operation, const Invocation& call) override {
        if (!registry_) {
            call.reject("the store service is not running");
            return true;
        }
        auto result = run_store_operation(operation, call.args(), *registry_);
        if (result) {
            call.resolve(std::move(*result));
        } else {
            call.reject(result.error().message);
        }
        return true;
    }

    bool close_resource(std::uint64_t id) override {
        // The range is tested before the cast because a larger id could be narrowed onto another
        // store's number: in 32 bits 4294967297 would become 1. A null registry or an id out of
        // range gives false.
        return registry_ && id <= UINT32_MAX && registry_->close(static_cast<StoreId>(id));
    }

private:
    std::unique_ptr<StoreRegistry> registry_;
};

}  // namespace

std::unique_ptr<Service> store_service() { return std::make_unique<StoreService>(); }

}  // namespace shell

// Single instance: a per-user lock keyed by the application identifier and a
// local socket on which the running instance hears second launches.
#include "qt/qt_runtime.hpp"
#include "qt/ui_thread.hpp"

#include <shell/instance_lock.hpp>
#include <shell/page_arguments.hpp>
#include <shell/user_data.hpp>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

namespace shell {
namespace {

// How long a starter that finds the lock held keeps trying to hand its launch
// over: the holder may be a first instance still starting, which takes the
// lock before it listens.
constexpr auto handoff_patience = std::chrono::seconds(5);
constexpr auto retry_pause = std::chrono::milliseconds(50);

class SingleInstanceService : public Service {
public:
    explicit SingleInstanceService(SecondLaunchHandler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "single-instance"; }

    // The client always starts: without a meeting place of the user's own,
    // it runs as an independent instance rather than not at all.
    Result<> initialize(const AppHandle& app) override {
        const auto& identifier = app.config().identity.identifier;
        const auto own_folder = user_data_dir(identifier);
        auto place = platform::instance_place(identifier, own_folder ? *own_folder : std::filesystem::path());
        if (!place) return run_alone(place.error());
        const auto server_name = QString::fromStdString(place->server_name);
        const auto deadline = std::chrono::steady_clock::now() + handoff_patience;
        while (true) {
            auto lock = platform::InstanceLock::try_take(place->lock_name);
            if (!lock) return run_alone(lock.error());
            if (*lock) {
                lock_ = std::move(**lock);
                if (auto listening = listen(app, server_name); !listening) {
                    lock_.reset();
                    return run_alone(listening.error().message);
                }
                return {};
            }
            if (forward(server_name, app.launch_args())) {
                if (auto* runtime = dynamic_cast<qt::QtRuntime*>(&app.runtime())) runtime->mark_forwarded();
                return {};
            }
            // The lock is held but nobody answers for this long: run as an
            // independent instance.
            if (std::chrono::steady_clock::now() >= deadline) return {};
            std::this_thread::sleep_for(retry_pause);
        }
    }

    void shutdown() override {
        if (server_) server_->close();
        server_.reset();
        if (lock_) lock_->release();
    }

private:
    static Result<> run_alone(const std::string& why) {
        std::fprintf(stderr, "quorvane: single instance: %s; running as an independent instance\n", why.c_str());
        return {};
    }

    Result<> listen(const AppHandle& app, const QString& key) {
        // Holding the lock, whatever socket is left is a dead instance's.
        QLocalServer::removeServer(key);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(key)) {
            auto failure = fail("cannot listen on " + key.toStdString() + ": " + server_->errorString().toStdString());
            server_.reset();
            return failure;
        }
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, app] {
            while (auto* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, app, socket] {
                    if (!socket->canReadLine()) return;
                    auto message = parse_bounded_json(socket->readLine().toStdString());
                    std::vector<std::string> args;
                    std::string cwd;
                    if (message) {
                        const PageArguments launch(*message);
                        args = launch.texts("args").value_or(std::vector<std::string>());
                        cwd = launch.text("cwd").value_or("");
                    }
                    if (handler_) handler_(app, args, cwd);
                    socket->write("handled\n");
                    socket->flush();
                });
            }
        });
        return {};
    }

    static bool forward(const QString& key, const std::vector<std::string>& args) {
        QLocalSocket socket;
        socket.connectToServer(key);
        if (!socket.waitForConnected(1000)) return false;
        nlohmann::json message{{"cwd", QDir::currentPath().toStdString()}, {"args", args}};
        socket.write(QByteArray::fromStdString(message.dump() + "\n"));
        socket.flush();
        // Wait until the running instance has handled the launch.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000)) break;
        }
        return true;
    }

    SecondLaunchHandler handler_;
    std::optional<platform::InstanceLock> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace

std::unique_ptr<Service> single_instance_service(SecondLaunchHandler on_second_launch) {
    return std::make_unique<SingleInstanceService>(std::move(on_second_launch));
}

}  // namespace shell

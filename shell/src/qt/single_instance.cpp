// Single instance: a lock file keyed by the application identifier and a
// local socket on which the running instance hears second launches.
#include "qt/qt_runtime.hpp"
#include "qt/ui_thread.hpp"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <memory>

namespace shell {
namespace {

std::string instance_key(const std::string& identifier) {
    // Per user: two users may each run their own instance.
    return identifier + "-" + std::to_string(::getuid());
}

class SingleInstanceService : public Service {
public:
    explicit SingleInstanceService(SecondLaunchHandler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<> initialize(const AppHandle& app) override {
        auto key = QString::fromStdString(instance_key(app.config().identity.identifier));
        lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(key + QStringLiteral(".lock")));
        lock_->setStaleLockTime(0);
        if (lock_->tryLock(0)) return listen(app, key);
        if (forward(key, app.launch_args())) {
            if (auto* runtime = dynamic_cast<qt::QtRuntime*>(&app.runtime())) runtime->mark_forwarded();
            return {};
        }
        // The lock is held but nobody answers: run as an independent instance.
        return {};
    }

    void shutdown() override {
        if (server_) server_->close();
        server_.reset();
        if (lock_) lock_->unlock();
    }

private:
    Result<> listen(const AppHandle& app, const QString& key) {
        QLocalServer::removeServer(key);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(key)) {
            return fail("single instance: cannot listen on " + key.toStdString() + ": " +
                        server_->errorString().toStdString());
        }
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, app] {
            while (auto* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, app, socket] {
                    if (!socket->canReadLine()) return;
                    auto message = nlohmann::json::parse(socket->readLine().toStdString(), nullptr, false);
                    std::vector<std::string> args;
                    std::string cwd;
                    if (message.is_object()) {
                        if (message.contains("args") && message["args"].is_array()) {
                            for (const auto& a : message["args"])
                                if (a.is_string()) args.push_back(a.get<std::string>());
                        }
                        if (message.contains("cwd") && message["cwd"].is_string()) cwd = message["cwd"];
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
        if (!socket.waitForConnected(2000)) return false;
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
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace

std::unique_ptr<Service> single_instance_service(SecondLaunchHandler on_second_launch) {
    return std::make_unique<SingleInstanceService>(std::move(on_second_launch));
}

}  // namespace shell

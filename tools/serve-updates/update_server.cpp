// A small HTTPS file server for the local update demo: serves a folder on
// 127.0.0.1 with the demo certificate and logs every request, so the
// newcomer watching it sees the client ask for the manifest and the package.
//
//   quorvane-serve-updates --root DIR --cert server.pem --key server-key.pem --port 8443

#include <httplib.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string root;
    std::string certificate;
    std::string key;
    int port = 0;
};

bool parse_options(int argc, char** argv, Options& options) {
    std::map<std::string, std::string> values;
    for (int i = 1; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
    if (argc % 2 == 0 || values.size() != 4 || !values.contains("--root") || !values.contains("--cert") ||
        !values.contains("--key") || !values.contains("--port"))
        return false;
    options.root = values["--root"];
    options.certificate = values["--cert"];
    options.key = values["--key"];
    options.port = std::atoi(values["--port"].c_str());
    return options.port > 0 && options.port < 65536;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << "usage: quorvane-serve-updates --root DIR --cert CERT.pem --key KEY.pem --port PORT\n";
        return 2;
    }

    // Stop cleanly on Ctrl+C or TERM: a thread waits for the signal, since
    // stopping the server is not safe inside a signal handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::SSLServer server(options.certificate.c_str(), options.key.c_str());
    if (!server.is_valid()) {
        std::cerr << "quorvane-serve-updates: cannot load " << options.certificate << " and " << options.key
                  << '\n';
        return 1;
    }
    if (!server.set_mount_point("/", options.root)) {
        std::cerr << "quorvane-serve-updates: " << options.root << " is not a folder\n";
        return 1;
    }
    server.set_file_extension_and_mimetype_mapping("json", "application/json");
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::cout << "[serve-updates] " << request.method << ' ' << request.path << " -> " << response.status
                  << " (" << response.body.size()
                  << " bytes; User-Agent: " << request.get_header_value("User-Agent") << ")" << std::endl;
    });
    if (!server.bind_to_port("127.0.0.1", options.port)) {
        std::cerr << "quorvane-serve-updates: cannot listen on 127.0.0.1:" << options.port << '\n';
        return 1;
    }

    std::atomic<bool> stopping = false;
    std::thread stopper([&server, &stop_signals, &stopping] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        stopping = true;
        server.stop();
    });
    std::cout << "[serve-updates] serving " << options.root << " at https://127.0.0.1:" << options.port << '/'
              << std::endl;
    const bool served = server.listen_after_bind();
    // Wake the stopper if the server ended for another reason.
    if (!stopping) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}

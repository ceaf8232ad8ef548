// MetricsModule.cpp -- GET /metrics in the Prometheus text format, on a port of its own (loopback by
// default), with the figures every running service reports.
#include <httplib.h>

#include <cstdio>
#include <thread>

#include "apps/server/ServerOptions.h"

namespace orva::server {
namespace {

class MetricsModule : public ServerModule {
  public:
    MetricsModule(const ServerOptions& o, std::vector<const ServerModule*> modules)
        : options_(o), modules_(std::move(modules)) {}
    ~MetricsModule() override { stop(); }
    const char* name() const override { return "metrics"; }

    bool start(std::string* error) override {
        http_ = std::make_unique<httplib::Server>();
        http_->new_task_queue = [] { return new httplib::ThreadPool(2); };
        http_->set_socket_options([](socket_t sock) {
            int yes = 1;  // no SO_REUSEPORT: a port in use must fail, not be shared
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
        });
        http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
            std::string out;
            for (const ServerModule* m : modules_) m->metrics(out);
            res.set_content(out, "text/plain; version=0.0.4");
        });
        const std::string& host = options_.metricsBind;
        port_ = options_.metricsPort == 0
                    ? http_->bind_to_any_port(host)
                    : (http_->bind_to_port(host, options_.metricsPort) ? options_.metricsPort : -1);
        if (port_ <= 0)
            return *error = "cannot bind TCP " + host + ":" + std::to_string(options_.metricsPort), false;
        thread_ = std::thread([this] { http_->listen_after_bind(); });
        // stop() does nothing until the loop runs, so wait for it.
        for (int i = 0; i < 5000 && !http_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::printf("metrics: listening on http://%s:%d/metrics\n", host.c_str(), port_);
        return true;
    }

    void stop() override {
        if (!thread_.joinable()) return;
        http_->stop();
        thread_.join();
    }

  private:
    ServerOptions options_;
    std::vector<const ServerModule*> modules_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace

std::unique_ptr<ServerModule> MakeMetricsModule(const ServerOptions& options,
                                                std::vector<const ServerModule*> modules) {
    return std::make_unique<MetricsModule>(options, std::move(modules));
}

}  // namespace orva::server

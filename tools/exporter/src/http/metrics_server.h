// The exporter's HTTP(S) server: the exposition at the telemetry path (GET and HEAD, gzipped
// when asked), a landing page at /, POST /-/reload when the lifecycle API is on; anything else
// is 404. With a web config: TLS and basic authentication, the file read again at each TLS
// handshake and each request (a changed certificate or password needs no restart; whether TLS is
// on at all is fixed at start).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "command_line.h"
#include "http/basic_auth.h"
#include "http/web_config.h"
#include "metrics/exposition.h"

namespace httplib {
class Server;
}

namespace bravik::exporter {

struct ConnectionCount;

// Why the server could not start: one line.
class ServeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServerOptions {
  ListenAddress listen;
  std::string telemetryPath = "/metrics";
  std::string webConfigFile;  // empty: plain HTTP, no authentication
  bool lifecycle = false;     // POST /-/reload
};

class MetricsServer {
 public:
  // The latest exposition; a reload, giving an error text or nothing on success.
  using Exposed = std::function<std::shared_ptr<const Exposition>()>;
  using Reload = std::function<std::string()>;

  // How many connections are served at once; beyond, new ones wait in the listen queue.
  static constexpr std::size_t kMostConnections = 1024;
  // Between two reads of a request (its header included) and of a kept-alive connection's next.
  static constexpr int kReadTimeoutSeconds = 10;
  static constexpr int kKeepAliveSeconds = 30;

  // Binds and starts serving on a thread of its own. Throws ServeError when the address cannot
  // be bound (in use, not this host's, no such name) or the web config is refused.
  MetricsServer(ServerOptions options, Exposed exposed, Reload reload);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // The bound address as "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6) and port.
  [[nodiscard]] const std::string& boundAddress() const { return bound_; }
  [[nodiscard]] int port() const { return port_; }

 private:
  void route();
  [[nodiscard]] bool authorized(const std::string& authorization);

  ServerOptions options_;
  Exposed exposed_;
  Reload reload_;
  BasicAuth auth_;
  std::shared_ptr<ConnectionCount> connections_;
  std::unique_ptr<httplib::Server> server_;
  std::string bound_;
  int port_ = 0;
  int listening_ = -1;  // the listening socket, once bound
  std::thread thread_;
};

}  // namespace bravik::exporter

#include "http/metrics_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include <httplib.h>

#include "config/exporter_config.h"
#include "http/connection_threads.h"
#include "logging/log.h"

namespace bravik::exporter {
namespace {

constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr std::chrono::seconds kStartBound{5};
constexpr std::chrono::milliseconds kStartPoll{1};

// What bind(2) says of the address, before the HTTP server binds it for good: the server's own
// failure gives no reason. Empty when it binds.
std::string bindProblem(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
    return "cannot resolve '" + host + "': " + gai_strerror(error);
  }
  std::string problem = "no address";
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const int probe = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (probe < 0) {
      problem = std::system_category().message(errno);
      continue;
    }
    const int yes = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool bound = ::bind(probe, entry->ai_addr, entry->ai_addrlen) == 0;
    if (!bound)
      problem = errno == EADDRINUSE ? "address in use (another program listens there)"
                                    : std::system_category().message(errno);
    ::close(probe);
    if (bound) {
      problem.clear();
      break;
    }
  }
  freeaddrinfo(found);
  return problem;
}

std::string addressText(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ':' + std::to_string(port);
}

int acceptAny(int /*preverified*/, X509_STORE_CTX* /*context*/) { return 1; }

// Applies the web config's TLS settings to one handshake. False when the file can no longer be
// used: the handshake then fails, as the toolkit's does.
bool applyTls(SSL* ssl, const std::string& webConfigFile) {
  WebConfig config;
  try {
    config = loadWebConfig(webConfigFile);
  } catch (const ConfigError& error) {
    logLine(LogLevel::error, "web config refused at a TLS handshake", {{"reason", error.what()}});
    return false;
  }
  if (!config.tls) {
    logLine(LogLevel::error, "web config has no TLS any more; restart to serve plain HTTP");
    return false;
  }
  const TlsServerConfig& tls = *config.tls;
  if (SSL_use_certificate_chain_file(ssl, tls.certFile.c_str()) != 1 ||
      SSL_use_PrivateKey_file(ssl, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_check_private_key(ssl) != 1) {
    logLine(LogLevel::error, "TLS certificate or key cannot be used",
            {{"cert_file", tls.certFile}, {"key_file", tls.keyFile}});
    return false;
  }
  if (SSL_set_min_proto_version(ssl, tls.minVersion) != 1 || SSL_set_max_proto_version(ssl, tls.maxVersion) != 1) {
    return false;
  }
  if (!tls.clientCaFile.empty()) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr || X509_STORE_load_file(store, tls.clientCaFile.c_str()) != 1) {
      X509_STORE_free(store);
      logLine(LogLevel::error, "client_ca_file cannot be read", {{"client_ca_file", tls.clientCaFile}});
      return false;
    }
    SSL_set0_verify_cert_store(ssl, store);
    if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(tls.clientCaFile.c_str()))
      SSL_set_client_CA_list(ssl, names);
  }
  switch (tls.clientAuth) {
    case ClientAuth::none: SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr); break;
    case ClientAuth::request: SSL_set_verify(ssl, SSL_VERIFY_PEER, acceptAny); break;
    case ClientAuth::requireAny:
      SSL_set_verify(ssl, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, acceptAny);
      break;
    case ClientAuth::verifyIfGiven: SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr); break;
    case ClientAuth::requireAndVerify:
      SSL_set_verify(ssl, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
      break;
  }
  return true;
}

int onClientHello(SSL* ssl, int* alert, void* webConfigFile) {
  if (applyTls(ssl, *static_cast<const std::string*>(webConfigFile))) return SSL_CLIENT_HELLO_SUCCESS;
  *alert = SSL_AD_INTERNAL_ERROR;
  return SSL_CLIENT_HELLO_ERROR;
}

std::unique_ptr<httplib::Server> makeServer(const WebConfig& config, std::string* webConfigFile) {
  if (!config.tls) return std::make_unique<httplib::Server>();
  auto server = std::make_unique<httplib::SSLServer>([webConfigFile](SSL_CTX& context) {
    SSL_CTX_set_client_hello_cb(&context, onClientHello, webConfigFile);
    return true;
  });
  if (!server->is_valid()) throw ServeError("TLS cannot be set up");
  return server;
}

}  // namespace

MetricsServer::MetricsServer(ServerOptions options, Exposed exposed, Reload reload)
    : options_(std::move(options)),
      exposed_(std::move(exposed)),
      reload_(std::move(reload)),
      connections_(std::make_shared<ConnectionCount>()) {
  WebConfig config;
  if (!options_.webConfigFile.empty()) {
    try {
      config = loadWebConfig(options_.webConfigFile);
    } catch (const ConfigError& error) {
      throw ServeError(error.what());
    }
    if (config.tls) {
      // Read now as at each handshake, so that a certificate that cannot be used stops the start.
      SSL_CTX* probe = SSL_CTX_new(TLS_server_method());
      SSL* ssl = probe != nullptr ? SSL_new(probe) : nullptr;
      const bool usable = ssl != nullptr && applyTls(ssl, options_.webConfigFile);
      SSL_free(ssl);
      SSL_CTX_free(probe);
      if (!usable) throw ServeError(options_.webConfigFile + ": the TLS settings cannot be used (see the line above)");
    }
  }
  server_ = makeServer(config, &options_.webConfigFile);
  auto count = connections_;
  server_->new_task_queue = [count] { return new ConnectionThreads(kMostConnections, count); };
  server_->set_read_timeout(kReadTimeoutSeconds, 0);
  server_->set_write_timeout(kReadTimeoutSeconds, 0);
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  // SO_REUSEADDR alone: a port another program holds is refused, not shared.
  server_->set_socket_options([this](int socket) {
    const int yes = 1;
    const int no = 0;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);  // "::" takes IPv4 too
    listening_ = socket;
  });
  route();

  // No address: every interface, IPv6 and IPv4 where the host has IPv6, else IPv4's.
  std::vector<std::string> hosts{options_.listen.address};
  if (hosts.front().empty()) hosts = {"::", "0.0.0.0"};
  std::string problem;
  for (const std::string& host : hosts) {
    problem = bindProblem(host, options_.listen.port);
    if (!problem.empty()) continue;
    port_ = options_.listen.port == 0 ? server_->bind_to_any_port(host) : options_.listen.port;
    if (port_ <= 0 || (options_.listen.port != 0 && !server_->bind_to_port(host, port_))) {
      problem = "cannot bind";
      continue;
    }
    bound_ = addressText(host, port_);
    break;
  }
  if (bound_.empty())
    throw ServeError("cannot listen on " + addressText(options_.listen.address, options_.listen.port) + ": " + problem);
  // The HTTP server's listen queue is short: a burst of scrapes waits in a longer one.
  if (listening_ >= 0) ::listen(listening_, SOMAXCONN);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the accept loop runs would be lost, and the join would wait for ever.
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStartPoll);
  }
}

MetricsServer::~MetricsServer() {
  server_->stop();
  thread_.join();
  // A connection that still trickles its request keeps its thread, which uses the server: the
  // process is ending, so the server is left to it rather than freed under it.
  if (connections_->current() > 0) (void)server_.release();
}

bool MetricsServer::authorized(const std::string& authorization) {
  if (options_.webConfigFile.empty()) return true;
  WebConfig config;
  try {
    config = loadWebConfig(options_.webConfigFile);
  } catch (const ConfigError& error) {
    logLine(LogLevel::error, "web config refused at a request", {{"reason", error.what()}});
    return false;
  }
  return config.users.empty() || auth_.allows(config.users, authorization);
}

void MetricsServer::route() {
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (!authorized(request.get_header_value("Authorization"))) {
      response.status = 401;
      response.set_header("WWW-Authenticate", "Basic");
      response.set_content("Unauthorized\n", "text/plain");
    } else if (request.path == options_.telemetryPath && read) {
      std::shared_ptr<const Exposition> exposition = exposed_();
      const bool gzipped = request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
      const std::string& body = gzipped ? exposition->gzipped : exposition->text;
      if (gzipped) response.set_header("Content-Encoding", "gzip");
      // A provider with the length: the server sends the bytes as they are, compressing nothing.
      response.set_content_provider(
          body.size(), kExpositionType,
          [exposition, &body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body.data() + offset, length);
          });
    } else if (request.path == "/" && read) {
      response.set_content(
          "<html><head><title>bravik_exporter</title></head><body><h1>bravik_exporter</h1>"
          "<p>Readings of Bravik test boards and their modules for Prometheus.</p>"
          "<p><a href=\"" +
              options_.telemetryPath + "\">Metrics</a></p></body></html>\n",
          "text/html; charset=utf-8");
    } else if (request.path == "/-/reload") {
      response.set_header("Connection", "close");
      if (!options_.lifecycle) {
        response.status = 403;
        response.set_content("Lifecycle API is not enabled (--web.enable-lifecycle).\n", "text/plain");
      } else if (request.method != "POST" && request.method != "PUT") {
        response.status = 405;
        response.set_content("Only POST or PUT requests allowed.\n", "text/plain");
      } else if (const std::string problem = reload_(); !problem.empty()) {
        response.status = 500;
        response.set_content("failed to reload config: " + problem + "\n", "text/plain");
      } else {
        response.set_content("", "text/plain");
      }
    } else {
      response.status = read || request.method == "POST" ? 404 : 405;
      response.set_content(response.status == 404 ? "Not Found\n" : "Method Not Allowed\n", "text/plain");
    }
    return httplib::Server::HandlerResponse::Handled;
  });
}

}  // namespace bravik::exporter

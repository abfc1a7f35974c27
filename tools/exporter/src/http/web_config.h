// The file of --web.config.file, in the format of the Prometheus exporter toolkit (as
// node_exporter documents it): TLS for the server and HTTP basic authentication.
//
//   tls_server_config:
//     cert_file: server.crt            # both, or neither (no TLS)
//     key_file: server.key
//     client_auth_type: NoClientCert   # or RequestClientCert, RequireAnyClientCert,
//                                      # VerifyClientCertIfGiven, RequireAndVerifyClientCert
//     client_ca_file: ca.crt           # for the two that verify
//     min_version: TLS12               # TLS10 to TLS13; max_version likewise
//   basic_auth_users:
//     prometheus: $2y$10$...           # bcrypt hashes
//
// Relative paths are taken from the file's folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bravik::exporter {

enum class ClientAuth { none, request, requireAny, verifyIfGiven, requireAndVerify };

struct TlsServerConfig {
  std::string certFile;
  std::string keyFile;
  ClientAuth clientAuth = ClientAuth::none;
  std::string clientCaFile;  // empty: none
  int minVersion = 0;        // an OpenSSL protocol version (TLS1_2_VERSION ...)
  int maxVersion = 0;        // 0: the highest OpenSSL knows
};

struct WebConfig {
  std::optional<TlsServerConfig> tls;
  std::map<std::string, std::string, std::less<>> users;  // name: bcrypt hash; none: no authentication
};

// Throws ConfigError ("FILE:LINE: reason") for a file that cannot be read or that says something
// this format does not: an unknown key, an unknown client_auth_type or TLS version, a cert_file
// without key_file, client_ca_file missing where the client_auth_type verifies, a user whose
// hash is no bcrypt hash. The files it names are read only at each handshake.
[[nodiscard]] WebConfig loadWebConfig(const std::string& path);
[[nodiscard]] WebConfig parseWebConfigText(std::string_view text, const std::string& source, const std::string& folder);

}  // namespace bravik::exporter

#include "http/web_config.h"

#include <openssl/ssl.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <yaml-cpp/yaml.h>

#include "config/exporter_config.h"

namespace bravik::exporter {
namespace {

constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> kClientAuthTypes = {{
    {"NoClientCert", ClientAuth::none},
    {"RequestClientCert", ClientAuth::request},
    {"RequireAnyClientCert", ClientAuth::requireAny},
    {"VerifyClientCertIfGiven", ClientAuth::verifyIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::requireAndVerify},
}};

constexpr std::array<std::pair<std::string_view, int>, 4> kTlsVersions = {{
    {"TLS10", TLS1_VERSION},
    {"TLS11", TLS1_1_VERSION},
    {"TLS12", TLS1_2_VERSION},
    {"TLS13", TLS1_3_VERSION},
}};

class Located {
 public:
  explicit Located(const std::string& source) : source_(source) {}
  [[noreturn]] void fail(const YAML::Node& node, const std::string& reason) const {
    throw ConfigError(source_ + ':' + std::to_string(node.Mark().line + 1) + ": " + reason);
  }

 private:
  const std::string& source_;
};

std::string scalarOf(const Located& where, const YAML::Node& node, const std::string& key) {
  if (!node.IsScalar()) where.fail(node, key + " must be a single value");
  return node.Scalar();
}

template <typename Value, std::size_t Count>
Value namedValue(const Located& where, const YAML::Node& node, const std::string& key,
                 const std::array<std::pair<std::string_view, Value>, Count>& names) {
  const std::string text = scalarOf(where, node, key);
  for (const auto& [name, value] : names) {
    if (name == text) return value;
  }
  std::string known;
  for (const auto& entry : names) known += (known.empty() ? "" : ", ") + std::string(entry.first);
  where.fail(node, key + " '" + text + "' is none of " + known);
}

std::string pathIn(const std::string& folder, const std::string& path) {
  if (path.empty() || path.starts_with('/')) return path;
  return (std::filesystem::path(folder) / path).string();
}

// A bcrypt hash as crypt(3) writes it: $2a$, $2b$ or $2y$, two cost digits, 53 characters.
bool isBcrypt(std::string_view hash) {
  constexpr std::size_t kLength = 60;
  return hash.size() == kLength && hash[0] == '$' && hash[1] == '2' &&
         std::string_view("aby").find(hash[2]) != std::string_view::npos && hash[3] == '$' && hash[6] == '$';
}

TlsServerConfig tlsOf(const Located& where, const YAML::Node& node, const std::string& folder) {
  if (!node.IsMap()) where.fail(node, "tls_server_config must be a map");
  TlsServerConfig tls;
  tls.minVersion = TLS1_2_VERSION;  // as the toolkit
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    if (key == "cert_file") {
      tls.certFile = pathIn(folder, scalarOf(where, value, key));
    } else if (key == "key_file") {
      tls.keyFile = pathIn(folder, scalarOf(where, value, key));
    } else if (key == "client_ca_file") {
      tls.clientCaFile = pathIn(folder, scalarOf(where, value, key));
    } else if (key == "client_auth_type") {
      tls.clientAuth = namedValue(where, value, key, kClientAuthTypes);
    } else if (key == "min_version") {
      tls.minVersion = namedValue(where, value, key, kTlsVersions);
    } else if (key == "max_version") {
      tls.maxVersion = namedValue(where, value, key, kTlsVersions);
    } else {
      where.fail(entry.first, "unknown or unsupported key '" + key +
                                  "' in tls_server_config (known: cert_file, key_file, client_auth_type, "
                                  "client_ca_file, min_version, max_version)");
    }
  }
  if (tls.certFile.empty() != tls.keyFile.empty()) where.fail(node, "cert_file and key_file go together");
  const bool verifies = tls.clientAuth == ClientAuth::verifyIfGiven || tls.clientAuth == ClientAuth::requireAndVerify;
  if (verifies && tls.clientCaFile.empty()) where.fail(node, "this client_auth_type needs a client_ca_file");
  if (tls.maxVersion != 0 && tls.maxVersion < tls.minVersion) where.fail(node, "max_version is below min_version");
  return tls;
}

}  // namespace

WebConfig parseWebConfigText(std::string_view text, const std::string& source, const std::string& folder) {
  const Located where(source);
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& error) {
    throw ConfigError(source + ':' + std::to_string(error.mark.line + 1) + ": not YAML: " + error.msg);
  }
  WebConfig config;
  if (root.IsNull()) return config;
  if (!root.IsMap()) where.fail(root, "the web config must be a map");
  for (const auto& entry : root) {
    const std::string key = entry.first.Scalar();
    if (key == "tls_server_config") {
      TlsServerConfig tls = tlsOf(where, entry.second, folder);
      if (!tls.certFile.empty()) config.tls = std::move(tls);
    } else if (key == "basic_auth_users") {
      if (entry.second.IsNull()) continue;
      if (!entry.second.IsMap()) where.fail(entry.second, "basic_auth_users must map user names to bcrypt hashes");
      for (const auto& user : entry.second) {
        const std::string hash = scalarOf(where, user.second, "a user's hash");
        if (!isBcrypt(hash))
          where.fail(user.second, "the hash of user '" + user.first.Scalar() + "' is no bcrypt hash");
        config.users.emplace(user.first.Scalar(), hash);
      }
    } else {
      where.fail(entry.first, "unknown or unsupported key '" + key +
                                  "' in the web config (known: tls_server_config, basic_auth_users)");
    }
  }
  return config;
}

WebConfig loadWebConfig(const std::string& path) {
  if (std::filesystem::is_directory(path)) throw ConfigError(path + ": is a folder, not a file");
  std::ifstream file(path);
  if (!file) throw ConfigError(path + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  return parseWebConfigText(text.str(), path, std::filesystem::path(path).parent_path().string());
}

}  // namespace bravik::exporter

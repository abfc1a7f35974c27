#include "http/basic_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace bravik::exporter {
namespace {

// A valid hash of no one's password, checked for a user that is not listed.
constexpr const char* kNobodysHash = "$2b$10$QWz1gBz7Cs.r4BfnRMCBD.GThzyMA.pkK/ixBn1O3lTD1q9AhybxW";

// "user:password" from "Basic BASE64"; empty when the value is something else.
std::string decodedCredentials(std::string_view authorization) {
  constexpr std::string_view kScheme = "Basic ";
  if (!authorization.starts_with(kScheme)) return {};
  const std::string_view encoded = authorization.substr(kScheme.size());
  if (encoded.empty() || encoded.size() % 4 != 0) return {};
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                      reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts the padding's bytes too.
  auto size = static_cast<std::size_t>(length);
  if (encoded.ends_with("==")) {
    size -= 2;
  } else if (encoded.ends_with('=')) {
    size -= 1;
  }
  decoded.resize(size);
  return decoded;
}

}  // namespace

bool BasicAuth::matches(const std::string& hash, const std::string& password) {
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
  // crypt_r gives a string starting with '*' on failure, never the hash.
  return result != nullptr && result[0] != '*' && hash.size() == std::char_traits<char>::length(result) &&
         CRYPTO_memcmp(result, hash.data(), hash.size()) == 0;
}

bool BasicAuth::allows(const std::map<std::string, std::string, std::less<>>& users, std::string_view authorization) {
  const std::string credentials = decodedCredentials(authorization);
  const std::size_t colon = credentials.find(':');
  if (colon == std::string::npos) return false;
  const std::string user = credentials.substr(0, colon);
  const std::string password = credentials.substr(colon + 1);
  const auto found = users.find(user);
  if (found == users.end()) {
    (void)matches(kNobodysHash, password);
    return false;
  }
  std::string key = user;
  key += '\0';
  key += found->second;
  key += '\0';
  key += password;
  {
    const std::lock_guard lock(mutex_);
    if (passed_.contains(key)) return true;
  }
  if (!matches(found->second, password)) return false;
  const std::lock_guard lock(mutex_);
  passed_.insert(std::move(key));
  return true;
}

}  // namespace bravik::exporter

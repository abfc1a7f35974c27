// HTTP basic authentication against bcrypt hashes, through libxcrypt's crypt_r. A bcrypt check
// costs tens of milliseconds by design: a name, hash and password that passed are remembered, so
// that a scraper's later requests cost nothing; a wrong password is checked in full each time.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace bravik::exporter {

class BasicAuth {
 public:
  // Whether the Authorization header's value ("Basic BASE64") names a user of `users` with the
  // password of its hash. A user that is not listed costs a bcrypt check as well, so that the
  // time does not tell which names exist. Safe from any thread.
  [[nodiscard]] bool allows(const std::map<std::string, std::string, std::less<>>& users,
                            std::string_view authorization);

  // Whether `password` matches the bcrypt `hash`.
  [[nodiscard]] static bool matches(const std::string& hash, const std::string& password);

 private:
  std::mutex mutex_;
  std::set<std::string> passed_;  // user, hash and password, NUL-separated
};

}  // namespace bravik::exporter

// The exporter's serving parts on their own: the web config and its refusals, bcrypt basic
// authentication, listen addresses, log lines, the gzipped exposition, and a reload's changes to
// the polled boards against the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "boards/board_set.h"
#include "command_line.h"
#include "config/exporter_config.h"
#include "http/basic_auth.h"
#include "http/web_config.h"
#include "logging/log.h"
#include "metrics/board_families.h"
#include "metrics/exposition.h"
#include "running_simulator.h"

namespace bravik::exporter {
namespace {

using namespace std::chrono_literals;
using board::test::kLoopback;
using board::test::RunningSimulator;
using board::test::waitUntil;
using ::testing::HasSubstr;

// "right", hashed by libxcrypt with cost 4.
constexpr const char* kRightHash = "$2b$04$XEaM7c4bp0HYI4Zb1.YA0.VEnT8lZjwdGPVJka9Q2.lGdySXYmQ0q";

TEST(WebConfig, ReadsTheToolkitFormat) {
  const WebConfig config = parseWebConfigText(std::string(R"(
tls_server_config:
  cert_file: server.crt
  key_file: /keys/server.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca.crt
  min_version: TLS13
basic_auth_users:
  prometheus: )") + kRightHash + "\n",
                                              "web.yml", "/etc/bravik");
  ASSERT_TRUE(config.tls.has_value());
  EXPECT_EQ(config.tls->certFile, "/etc/bravik/server.crt");
  EXPECT_EQ(config.tls->keyFile, "/keys/server.key");
  EXPECT_EQ(config.tls->clientCaFile, "/etc/bravik/ca.crt");
  EXPECT_EQ(config.tls->clientAuth, ClientAuth::requireAndVerify);
  EXPECT_EQ(config.users.at("prometheus"), kRightHash);
  EXPECT_FALSE(parseWebConfigText("basic_auth_users:\n", "web.yml", ".").tls.has_value());
}

TEST(WebConfig, RefusesWithTheLineAndTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"tls_server_config:\n  cert_file: a.crt\n", "web.yml:2: cert_file and key_file go together"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: Sometimes\n",
       "web.yml:4: client_auth_type 'Sometimes' is none of NoClientCert"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: VerifyClientCertIfGiven\n",
       "web.yml:2: this client_auth_type needs a client_ca_file"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: SSL3\n", "web.yml:4: min_version 'SSL3'"},
      {"tls_server_config:\n  cipher_suites: [x]\n", "web.yml:2: unknown or unsupported key 'cipher_suites'"},
      {"basic_auth_users:\n  prometheus: plain-text\n", "web.yml:2: the hash of user 'prometheus' is no bcrypt hash"},
      {"http_server_config: {}\n", "web.yml:1: unknown or unsupported key 'http_server_config'"},
      {"[", "web.yml:"},
  };
  for (const auto& [text, error] : cases) {
    try {
      (void)parseWebConfigText(text, "web.yml", ".");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ConfigError& refusal) {
      EXPECT_THAT(refusal.what(), HasSubstr(error)) << text;
    }
  }
}

TEST(BasicAuth, AllowsTheRightPasswordAlone) {
  const std::map<std::string, std::string, std::less<>> users{{"prometheus", kRightHash}};
  BasicAuth auth;
  // base64 of "prometheus:right", "prometheus:wrong", "someone:right", "prometheusright".
  EXPECT_TRUE(auth.allows(users, "Basic cHJvbWV0aGV1czpyaWdodA=="));
  EXPECT_TRUE(auth.allows(users, "Basic cHJvbWV0aGV1czpyaWdodA=="));  // remembered
  EXPECT_FALSE(auth.allows(users, "Basic cHJvbWV0aGV1czp3cm9uZw=="));
  EXPECT_FALSE(auth.allows(users, "Basic c29tZW9uZTpyaWdodA=="));
  EXPECT_FALSE(auth.allows(users, "Basic cHJvbWV0aGV1c3JpZ2h0"));
  EXPECT_FALSE(auth.allows(users, "Bearer cHJvbWV0aGV1czpyaWdodA=="));
  EXPECT_FALSE(auth.allows(users, ""));
  // A remembered password is not kept for another hash (of "other").
  const std::map<std::string, std::string, std::less<>> changed{
      {"prometheus", "$2b$04$L/5xFrmVNgeutu9IaL0dG.sPDjlTYlLicL6pv4ZfWWwfsHQGeUqxG"}};
  EXPECT_FALSE(auth.allows(changed, "Basic cHJvbWV0aGV1czpyaWdodA=="));
}

TEST(ListenAddress, TakesIpv4HostNamesAndBracketedIpv6) {
  const std::pair<const char*, std::optional<std::pair<const char*, int>>> cases[] = {
      {":19871", {{"", 19871}}},
      {"10.1.2.3:80", {{"10.1.2.3", 80}}},
      {"lab-host.example:0", {{"lab-host.example", 0}}},
      {"[::1]:9100", {{"::1", 9100}}},
      {"[fe80::1]:1", {{"fe80::1", 1}}},
      {"::1:9100", std::nullopt},
      {"[::1:9100", std::nullopt},
      {"[nothost]:1", std::nullopt},
      {"999.1.1.1:80", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:", std::nullopt},
      {"host_name:1", std::nullopt},
      {"19871", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parseListenAddress(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->address, expected->first) << text;
    EXPECT_EQ(parsed->port, expected->second) << text;
  }
}

TEST(LogLine, LogfmtAndJsonQuoteWhatNeedsIt) {
  EXPECT_EQ(formatLogLine(LogFormat::logfmt, "T", LogLevel::warn, "board is down",
                          {{"board", "a"}, {"reason", "said \"no\""}}),
            "ts=T level=warn msg=\"board is down\" board=a reason=\"said \\\"no\\\"\"\n");
  EXPECT_EQ(formatLogLine(LogFormat::json, "T", LogLevel::info, "up", {{"board", "a\nb"}}),
            "{\"ts\":\"T\",\"level\":\"info\",\"msg\":\"up\",\"board\":\"a\\u000ab\"}\n");
  EXPECT_EQ(parseLogLevel("warn"), LogLevel::warn);
  EXPECT_FALSE(parseLogLevel("warning").has_value());
}

TEST(Exposition, TheGzippedTextIsTheText) {
  auto board = std::make_shared<BoardState>("a");
  PollStatus status;
  status.polled = status.up = true;
  board->publish(status, BoardReadings{{BankReadings{}}, std::nullopt});
  const Exposition exposition = renderExposition(boardFamilies({board}));
  EXPECT_THAT(exposition.text, HasSubstr("bravik_supply_volts{board=\"a\",bank=\"0\",rail=\"vcc\"} 0"));
  z_stream stream{};
  ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string inflated(exposition.text.size() + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(exposition.gzipped.data()));
  stream.avail_in = static_cast<uInt>(exposition.gzipped.size());
  stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
  stream.avail_out = static_cast<uInt>(inflated.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  inflated.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(inflated, exposition.text);
}

BoardConfig boardAt(const std::string& name, std::uint16_t port) {
  BoardConfig config;
  config.name = name;
  config.host = kLoopback;
  config.port = port;
  config.pollInterval = 100ms;
  return config;
}

TEST(BoardSet, AReloadKeepsUnchangedBoardsAndReplacesTheRest) {
  const RunningSimulator simulator;
  BoardSet boards;
  const auto polledOnce = [&boards] {
    return waitUntil(
        [&] {
          const auto states = boards.states();
          return std::ranges::all_of(states, [](const auto& state) { return state->status().up; });
        },
        10s);
  };
  auto change = boards.apply(
      {boardAt("kept", simulator.port()), boardAt("removed", simulator.port()), boardAt("changed", simulator.port())});
  EXPECT_EQ(change.added, 3U);
  ASSERT_TRUE(polledOnce());
  const auto before = boards.states();
  const std::uint64_t version = boards.version();

  BoardConfig changed = boardAt("changed", simulator.port());
  changed.banks = {0, 1};
  change = boards.apply({boardAt("added", simulator.port()), boardAt("kept", simulator.port()), changed});
  EXPECT_EQ((std::tuple{change.added, change.removed, change.kept}), (std::tuple{2U, 2U, 1U}));
  EXPECT_NE(boards.version(), version);
  const auto after = boards.states();
  ASSERT_EQ(after.size(), 3U);
  EXPECT_EQ(after[0]->name(), "added");
  EXPECT_EQ(after[1], before[0]) << "the unchanged board lost its state";
  EXPECT_NE(after[2], before[2]) << "the changed board kept its old poller";
  ASSERT_TRUE(polledOnce());
  // Three connections: the removed board's is closed, the changed board's replaced.
  EXPECT_TRUE(waitUntil([&] { return simulator.openConnections() == 3; }, 10s)) << simulator.openConnections();
  boards.stopAll();
  EXPECT_TRUE(boards.states().empty());
}

}  // namespace
}  // namespace bravik::exporter

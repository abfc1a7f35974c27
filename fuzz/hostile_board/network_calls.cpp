// The board's network settings: setters from any text, readers into a guarded buffer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Bravik.h"
#include "hostile_board/calls.h"
#include "support/dotted_model.h"
#include "bravik_testing/exported_calls.h"
#include "support/oracle.h"

namespace bravik::fuzz {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kNetworkBank = protocol::reg::kNetworkBank;
constexpr std::size_t kOctetCount = 4;
constexpr std::size_t kAddressArea = 15;  // the most a reader may write, its NUL included
constexpr std::size_t kGuardBytes = 8;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kMostTextLength = 48;

// A setting in two registers: the first holds octets 1 and 2, the second octets 3 and 4.
using test::calls::kNetworkSettings;
using test::calls::NetworkSetting;

const NetworkSetting& drawSetting(Session& session) {
  return kNetworkSettings[session.input().ConsumeIntegralInRange<std::size_t>(0, std::size(kNetworkSettings) - 1)];
}

// Mostly numbers joined by dots, now and then followed by junk; otherwise any text.
std::string drawAddressText(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeRandomLengthString(kMostTextLength);
  std::string text;
  const auto fields = input.ConsumeIntegralInRange<std::size_t>(1, kOctetCount + 2);
  for (std::size_t field = 0; field < fields; ++field) {
    if (field > 0) text += '.';
    const bool octet = input.ConsumeBool();
    text += std::to_string(octet ? input.ConsumeIntegral<std::uint8_t>() : input.ConsumeIntegral<std::int32_t>());
  }
  if (input.ConsumeBool()) text += input.ConsumeRandomLengthString(kMostTextLength);
  return text;
}

void writeSetting(Session& session) {
  const NetworkSetting& setting = drawSetting(session);
  const std::uint16_t index = session.pickIndex();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return setting.setter(index, nullptr); });
    return;
  }
  const std::string text = drawAddressText(session.input());
  const std::vector<std::int32_t> fields = modelSplit(text, '.');
  std::vector<ExpectedRequest> requests;
  if (fields.size() >= kOctetCount) {
    const ExpectedRequest first =
        registerWrite(kNetworkBank, setting.firstWordRegister, modelPair(fields[0], fields[1]));
    const ExpectedRequest second =
        registerWrite(kNetworkBank, setting.secondWordRegister, modelPair(fields[2], fields[3]));
    requests = setting.writesSecondWordFirst ? std::vector{second, first} : std::vector{first, second};
  }
  const CallOutcome outcome = session.run(index, requests, 0ms, [&] { return setting.setter(index, text.c_str()); });
  if (requests.empty()) require(outcome.flag == 0, "a text of fewer than four fields gives 0 and sends nothing");
}

// A read of either register, since the interface leaves the readers' order open.
ExpectedRequest readOfEither(std::uint16_t reg, std::uint16_t otherReg) {
  ExpectedRequest request = registerRead(kNetworkBank, reg);
  request.alternatives.push_back(registerRead(kNetworkBank, otherReg).fixedBytes);
  return request;
}

void readSetting(Session& session) {
  const NetworkSetting& setting = drawSetting(session);
  const std::uint16_t index = session.pickIndex();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return setting.reader(index, nullptr); });
    return;
  }
  const auto area = std::make_unique<char[]>(kAddressArea + kGuardBytes);
  std::memset(area.get(), kUntouched, kAddressArea + kGuardBytes);
  const CallOutcome outcome = session.run(
      index,
      {readOfEither(setting.firstWordRegister, setting.secondWordRegister),
       readOfEither(setting.secondWordRegister, setting.firstWordRegister)},
      0ms, [&] { return setting.reader(index, area.get()); }, Session::Success::decidedByCaller);

  const char* const end = area.get() + kAddressArea + kGuardBytes;
  const char* const nul = std::find(area.get(), area.get() + kAddressArea, '\0');
  require(nul != area.get() + kAddressArea, "a reader's text ends with a NUL within 15 bytes");
  require(std::all_of(nul + 1, end, [](char c) { return static_cast<std::uint8_t>(c) == kUntouched; }),
          "a reader leaves every byte after its NUL as it was");
  const std::string_view text(area.get(), static_cast<std::size_t>(nul - area.get()));
  require(text.empty() || isDottedAddress(text), "a reader's text is empty or dotted a.b.c.d");

  const auto& exchanges = outcome.record.exchanges;
  if (!outcome.certain || exchanges.size() != 2) return;
  const bool firstWordFirst = registerNamed(exchanges[0].frame) == setting.firstWordRegister;
  const std::uint16_t otherRegister = firstWordFirst ? setting.secondWordRegister : setting.firstWordRegister;
  require(registerNamed(exchanges[1].frame) == otherRegister, "a reader reads both registers of its setting");
  if (outcome.flag == 1) {
    const std::uint16_t first = replyWord(exchanges[firstWordFirst ? 0 : 1].sent);
    const std::uint16_t second = replyWord(exchanges[firstWordFirst ? 1 : 0].sent);
    require(text == modelDottedText(first, second), "a reader gives the octets of both words, low byte first");
    require(text.size() < kAddressArea, "a reader succeeds only with a text that fits with its NUL");
  }
  if (outcome.answered) {
    const std::uint16_t first = replyWord(exchanges[firstWordFirst ? 0 : 1].sent);
    const std::uint16_t second = replyWord(exchanges[firstWordFirst ? 1 : 0].sent);
    const bool fits = modelDottedText(first, second).size() < kAddressArea;
    require(outcome.flag == (fits ? 1 : 0), "a reader whose reads were answered gives 1 exactly when the text fits");
    require(fits || text.empty(), "a text that does not fit leaves the empty text");
  }
}

constexpr Call kNetworkCalls[] = {writeSetting, readSetting};

}  // namespace

std::span<const Call> networkCalls() { return kNetworkCalls; }

}  // namespace bravik::fuzz

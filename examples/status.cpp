// Reads the status of a board in C++: the library's interface revision, the readings of bank 0,
// the port setting and the board's network settings.
//
//   bravik_status_cpp PORT [ADDRESS]     (ADDRESS defaults to 127.0.0.1)
//
// Exit status: 0 when everything was read, 1 when the board could not be reached or a read
// failed, 2 for a wrong command line.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Bravik.h"

namespace {

constexpr std::uint8_t kBank = 0;
constexpr std::size_t kAddressTextSize = 16;  // "255.255.255.255" and its NUL
constexpr int kNameWidth = 18;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::string_view kDefaultAddress = "127.0.0.1";

// One board connection in one slot, closed when the object goes.
class BoardConnection {
 public:
  BoardConnection(std::uint16_t slot, const std::string& address, std::uint16_t port) : slot_(slot) {
    if (Connect(slot_, address.c_str(), port) == 0) {
      // The destructor does not run when the constructor throws, so the slot is released here.
      Disconnect(slot_);  // a failed Connect leaves its socket in the slot
      throw std::runtime_error("cannot connect to " + address + ':' + std::to_string(port));
    }
  }
  ~BoardConnection() { Disconnect(slot_); }
  // A copy would disconnect the same slot a second time, possibly while the other object is still
  // using it.
  BoardConnection(const BoardConnection&) = delete;
  BoardConnection& operator=(const BoardConnection&) = delete;

  [[nodiscard]] std::uint16_t slot() const { return slot_; }

 private:
  std::uint16_t slot_;
};

using ReadingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);
using TextFunction = std::uint8_t (*)(std::uint16_t, char*);

struct Reading {
  std::string_view name;
  ReadingFunction read;
  std::string_view unit;  // empty: the board's own units, unscaled
};

struct TextSetting {
  std::string_view name;
  TextFunction read;
};

// The library reports failure by returning 0, apart from the value, so a true reading of 0.0 stays
// distinct from a failed one.
std::optional<double> readValue(const BoardConnection& board, ReadingFunction read) {
  double value = 0.0;
  if (read(board.slot(), kBank, &value) == 0) return std::nullopt;
  return value;
}

std::optional<std::string> readText(const BoardConnection& board, TextFunction read) {
  std::array<char, kAddressTextSize> text{};
  if (read(board.slot(), text.data()) == 0) return std::nullopt;
  // Copies up to the first NUL, so the unused tail of the buffer is left out.
  return std::string(text.data());
}

// The width applies to the name alone, while left alignment stays set on the stream. With two
// spaces before and one after, values start in column 22 for names of up to 18 characters.
void printName(std::string_view name) { std::cout << "  " << std::left << std::setw(kNameWidth) << name << ' '; }

bool printStatus(const BoardConnection& board) {
  const std::array readings{
      Reading{"VCC", Get_VCC, "V"},
      Reading{"VCC1", Get_VCC1, "V"},
      Reading{"VCCTX", Get_VCCTX, "V"},
      Reading{"VCCRX", Get_VCCRX, "V"},
      Reading{"Current sense", GetCurrent_sens, ""},
      Reading{"VCC1 current", GetCurrent_sens_VCC1, ""},
      Reading{"VCCTX current", GetCurrent_sens_VCCTX, ""},
      Reading{"VCCRX current", GetCurrent_sens_VCCRX, ""},
      Reading{"Temperature", Get_temperature, ""},
  };
  const std::array settings{
      TextSetting{"IP address", readIPConfiguration},
      TextSetting{"Subnet mask", readIPMask},
      TextSetting{"Gateway", readGateway},
  };

  bool allRead = true;
  for (const Reading& reading : readings) {
    printName(reading.name);
    const std::optional<double> value = readValue(board, reading.read);
    if (!value) {
      std::cout << "(failed)\n";
      // A failed reading is noted and the loop goes on, so one failure does not hide the other
      // values.
      allRead = false;
    } else if (reading.unit.empty()) {
      std::cout << std::fixed << std::setprecision(0) << *value << '\n';
    } else {
      // Fixed notation and precision stay set on the stream, so both branches set their own. Here
      // 3.2999 prints as 3.300.
      std::cout << std::fixed << std::setprecision(3) << *value << ' ' << reading.unit << '\n';
    }
  }

  printName("Port setting");
  std::uint16_t portSetting = 0;
  if (GetPort(board.slot(), kBank, &portSetting) != 0) {
    // Right alignment has to be set again after printName: 0x12 then prints as 0x0012, where left
    // alignment would give 0x1200. Base and fill are put back afterwards, or the next name would
    // be padded with zeros.
    std::cout << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << std::right << portSetting
              << std::dec << std::setfill(' ') << '\n';
  } else {
    std::cout << "(failed)\n";
    allRead = false;
  }

  for (const TextSetting& setting : settings) {
    printName(setting.name);
    const std::optional<std::string> text = readText(board, setting.read);
    std::cout << text.value_or("(failed)") << '\n';
    // The read has already happened above, so an earlier failure does not skip it.
    allRead = allRead && text.has_value();
  }
  return allRead;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be a number from 1 to 65535: "80x" stops before the end, "70000" is out of
  // range for the type, and from_chars accepts neither a plus sign nor leading spaces.
  if (error != std::errc{} || end != text.data() + text.size() || port == 0) return std::nullopt;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span arguments(argv, static_cast<std::size_t>(argc));
  // Decimal is restored because the port is printed through the same stream later.
  std::cout << "Bravik interface revision 0x" << std::hex << std::uppercase << GetAPIRev() << std::dec << '\n';

  // The size is tested first, so a missing argument is never read and ends in the usage message
  // like a bad port.
  const std::optional<std::uint16_t> port = arguments.size() >= 2 ? parsePort(arguments[1]) : std::nullopt;
  if (!port || arguments.size() > 3) {
    std::cerr << "usage: " << arguments[0] << " PORT [ADDRESS]   (ADDRESS defaults to " << kDefaultAddress << ")\n";
    return kExitUsage;
  }
  // An owned string, since Connect needs NUL-terminated text and a string_view does not promise
  // that.
  const std::string address(arguments.size() == 3 ? std::string_view(arguments[2]) : kDefaultAddress);

  try {
    constexpr std::uint16_t kSlot = 0;
    // Built inside the try so that a failed connection reaches the handler below. On success the
    // slot is closed after printStatus has returned, whatever its result.
    const BoardConnection board(kSlot, address, *port);
    // The cast makes the bank print as a number; a std::uint8_t would go out as a character.
    std::cout << "Board " << address << ':' << *port << ", bank " << static_cast<unsigned>(kBank) << '\n';
    return printStatus(board) ? EXIT_SUCCESS : kExitFailure;
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << '\n';
    return kExitFailure;
  }
}

// Fuzzes the module library's reader against a hostile module on the in-memory sockets: a module
// whose page selects may be ignored, may select another page, may read back a select byte that
// lies, and whose selection another host may change between two transfers. Whatever it does, an
// image the reader reports is made of what the module served under the select bytes the reader
// names (every upper page of it came with bank 0 and its page in the same transfer), missing
// pages are the plan's tail, an SFF-8472 memory is never written, page 00h is selected again after
// any other page, and a refresh that fails leaves the image as it was.
#include <BravikModule.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "Bravik.h"
#include "bravik_testing/protocol.h"
#include "memory_sockets/memory_board.h"
#include "support/oracle.h"

namespace {

using bravik::fuzz::require;
namespace memory = bravik::platform::memory;
namespace protocol = bravik::test::protocol;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPort = 30000;
constexpr std::uint16_t kSlot = 1;
constexpr std::uint8_t kMemory = 0xA0;
constexpr std::uint8_t kDiagnostics = 0xA2;
constexpr std::size_t kPage = 128;

enum class Standard { sff8472, sff8636, cmis, unknown };

// The identifiers each standard names, as SFF-8024 gives them (the oracle's own list).
Standard standardOf(std::uint8_t identifier) {
  switch (identifier) {
    case 0x02:
    case 0x03: return Standard::sff8472;
    case 0x0C:
    case 0x0D:
    case 0x11: return Standard::sff8636;
    case 0x18:
    case 0x19:
    case 0x1B:
    case 0x1E: return Standard::cmis;
    default: return Standard::unknown;
  }
}

// What a transfer of the module does besides its plain work.
enum class Mischief : std::uint8_t {
  none,
  ignoreSelect,      // a select write leaves the selection as it was
  otherPage,         // a select write selects the next page instead
  anotherHost,       // before this transfer another host selected some page
  lyingSelectBytes,  // the select bytes read back name the page last written, whatever is selected
};

// The pages a module of the fuzzer has, or a host selects.
constexpr std::array<std::uint8_t, 6> kSomePages{0x00, 0x01, 0x02, 0x03, 0x10, 0x11};

// The upper pages of the layout after the lower memory, page 00h first; empty for no pages.
Bytes layoutPages(const Bytes& lower);

struct Reply {
  std::uint8_t offset;
  Bytes bytes;
};

// The hostile module: a lower memory, upper pages by bank and page, a selection, and the fuzzer's
// mischief for each transfer.
class HostileModule final : public memory::Listener {
 public:
  explicit HostileModule(FuzzedDataProvider& data) : data_(data) {
    lower_ = data.ConsumeBytes<std::uint8_t>(kPage);
    lower_.resize(kPage, 0);
    static constexpr std::array<std::uint8_t, 6> kIdentifiers{0x03, 0x0D, 0x11, 0x18, 0x1E, 0x42};
    lower_[0] = data.PickValueInArray(kIdentifiers);
    const std::uint8_t seed = data.ConsumeIntegral<std::uint8_t>();
    for (const std::uint8_t bank : {std::uint8_t{0}, std::uint8_t{1}}) {
      for (const std::uint8_t page : kSomePages) {
        if (data.ConsumeProbability<float>() < 0.1F) continue;  // a page the module lacks
        Bytes& bytes = pages_[key(bank, page)];
        bytes.resize(kPage);
        for (std::size_t at = 0; at < kPage; ++at) {
          bytes[at] = static_cast<std::uint8_t>(seed + page * 7U + bank * 31U + at);
        }
      }
    }
    pages_[key(0, 0)].resize(kPage, 0x5A);
    diagnostics_ = data.ConsumeBytes<std::uint8_t>(2 * kPage);
    diagnostics_.resize(2 * kPage, 0x33);
    bank_ = data.ConsumeIntegral<std::uint8_t>() % 2;
    page_ = data.PickValueInArray(kSomePages);
    vccWord_ = data.ConsumeBool() ? 845 : data.ConsumeIntegral<std::uint16_t>();
    memory::listen(kPort, this);
  }
  ~HostileModule() override { memory::listen(kPort, nullptr); }
  HostileModule(const HostileModule&) = delete;
  HostileModule& operator=(const HostileModule&) = delete;

  memory::ConnectAnswer connecting() override { return {}; }
  void accepted(const std::shared_ptr<memory::Link>& link) override {
    link_ = link;
    frameBytes_ = 0;
  }
  void received(memory::Link& link, std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), frame_.size() - frameBytes_);
      std::copy_n(bytes.begin(), taken, frame_.begin() + static_cast<std::ptrdiff_t>(frameBytes_));
      frameBytes_ += taken;
      bytes = bytes.subspan(taken);
      if (frameBytes_ == frame_.size()) {
        frameBytes_ = 0;
        const Bytes reply = answer();
        link.deliver(reply, bravik::platform::now());
      }
    }
  }

  [[nodiscard]] const Bytes& lower() const { return lower_; }
  [[nodiscard]] const std::vector<Reply>& reads() const { return reads_; }
  [[nodiscard]] const std::vector<Reply>& writes() const { return writes_; }
  void forget() {
    reads_.clear();
    writes_.clear();
  }

 private:
  static std::uint16_t key(std::uint8_t bank, std::uint8_t page) {
    return static_cast<std::uint16_t>((page >= 0x10 ? bank : 0) << 8 | page);
  }

  std::uint8_t byteAt(std::uint8_t device, std::uint8_t offset, Mischief mischief) const {
    if (device == kDiagnostics) return diagnostics_[offset];
    const bool paged = !layoutPages(lower_).empty();
    if (!paged) return offset < kPage ? lower_[offset] : pages_.at(0)[offset - kPage];
    const bool banked = standardOf(lower_[0]) == Standard::cmis;
    if (offset < 126 || (offset == 126 && !banked)) return lower_[offset];
    if (offset == 126) return mischief == Mischief::lyingSelectBytes ? 0 : bank_;
    if (offset == 127) return mischief == Mischief::lyingSelectBytes ? lastWrittenPage_ : page_;
    // A page the module lacks shows page 00h.
    const auto found = pages_.find(key(bank_, page_));
    const Bytes& page = found != pages_.end() ? found->second : pages_.at(0);
    return page[offset - kPage];
  }

  void write(std::uint8_t offset, std::uint8_t value, Mischief mischief) {
    if (offset == 127) lastWrittenPage_ = value;
    if (mischief == Mischief::ignoreSelect) return;
    if (offset == 126) bank_ = value;
    if (offset == 127) page_ = mischief == Mischief::otherPage ? static_cast<std::uint8_t>(value + 1) : value;
  }

  Bytes answer() {
    const auto mischief = static_cast<Mischief>(data_.ConsumeIntegralInRange<std::uint8_t>(0, 8) % 5);
    if (mischief == Mischief::anotherHost) page_ = data_.PickValueInArray(kSomePages);
    if (protocol::isRegisterFrame(frame_)) {
      Bytes reply(protocol::kReadReplyBytes, 0);
      protocol::putWord(reply, protocol::kReplyWordOffset, vccWord_);
      return reply;
    }
    require(protocol::isI2cFrame(frame_), "the reader sends register and I2C frames only");
    const std::uint8_t device = frame_[protocol::kHeaderOffset];
    const std::uint8_t offset = frame_[protocol::kPrefixOffset];
    const std::uint8_t count = frame_[protocol::kCountOffset];
    require(device == kMemory || device == kDiagnostics, "the reader addresses the module's memories only");
    if (frame_[protocol::kDirectionOffset] == protocol::kDirectionRead) {
      Bytes reply(std::max<std::size_t>(count, 1));
      for (std::size_t at = 0; at < count; ++at) {
        reply[at] = byteAt(device, static_cast<std::uint8_t>(offset + at), mischief);
      }
      reads_.push_back({offset, {reply.begin(), reply.begin() + count}});
      return reply;
    }
    require(device == kMemory, "the reader never writes the diagnostics memory");
    Bytes written(frame_.begin() + protocol::kDataOffset, frame_.begin() + protocol::kDataOffset + count);
    for (std::size_t at = 0; at < count; ++at) write(static_cast<std::uint8_t>(offset + at), written[at], mischief);
    writes_.push_back({offset, written});
    return {0x00};
  }

  FuzzedDataProvider& data_;
  Bytes lower_;
  std::map<std::uint16_t, Bytes> pages_;
  Bytes diagnostics_;
  std::uint8_t bank_ = 0;
  std::uint8_t page_ = 0;
  std::uint8_t lastWrittenPage_ = 0;
  std::uint16_t vccWord_ = 0;
  std::shared_ptr<memory::Link> link_;
  std::array<std::uint8_t, protocol::kRequestFrameSize> frame_{};
  std::size_t frameBytes_ = 0;
  std::vector<Reply> reads_;
  std::vector<Reply> writes_;
};

Bytes layoutPages(const Bytes& lower) {
  switch (standardOf(lower[0])) {
    case Standard::sff8636:
      if ((lower[2] & 0x04) == 0) return {0x00, 0x01, 0x02, 0x03};
      return {};
    case Standard::cmis:
      if ((lower[2] & 0x80) == 0) return {0x00, 0x01, 0x02, 0x10, 0x11};
      return {};
    default: return {};
  }
}

// Whether `bytes` came in one read of the select bytes and an upper page naming bank 0, `page`.
bool servedAsPage(const std::vector<Reply>& reads, bool banked, std::uint8_t page,
                  std::span<const std::uint8_t> bytes) {
  return std::ranges::any_of(reads, [&](const Reply& read) {
    const std::size_t selectBytes = banked ? 2 : 1;
    if (read.offset != (banked ? 126 : 127) || read.bytes.size() != selectBytes + kPage) return false;
    if (banked && read.bytes[0] != 0) return false;
    return read.bytes[selectBytes - 1] == page && std::ranges::equal(bytes, std::span(read.bytes).subspan(selectBytes));
  });
}

bool selectsPageZero(const Reply& write, bool banked) {
  return banked ? write.offset == 126 && write.bytes == Bytes{0, 0} : write.offset == 127 && write.bytes == Bytes{0};
}

void checkRead(const HostileModule& module, std::int32_t result, const Bytes& image, const Bytes& missing) {
  require(result == BravikModule_ReadWhole || result == BravikModule_ReadPartial || result == BravikModule_ReadFailed,
          "a read is whole, partial or failed");
  const Standard standard = standardOf(module.lower()[0]);
  const Bytes layout = layoutPages(module.lower());
  const bool banked = standard == Standard::cmis;
  if (layout.empty()) require(module.writes().empty(), "a memory without pages is never written");
  if (result == BravikModule_ReadFailed) {
    require(image.empty() && missing.empty(), "a failed read gives no image");
    return;
  }
  require(image.size() >= 2 * kPage && image.size() % kPage == 0, "an image of whole pages");
  require((result == BravikModule_ReadWhole) == (missing.empty() && standard != Standard::unknown),
          "whole exactly when nothing is missing");
  require(!module.reads().empty() &&
              std::ranges::equal(std::span(image).first(126), std::span(module.reads().front().bytes).first(126)),
          "the lower memory as read");
  if (layout.empty()) return;
  const std::size_t read = image.size() / kPage - 1;
  require(read >= 1 && read + missing.size() == layout.size(), "the pages read and the missing ones make the layout");
  require(std::ranges::equal(missing, std::span(layout).subspan(read)), "the missing pages are the layout's tail");
  require(image[127] == 0 && (!banked || image[126] == 0), "the image shows page 00h's select bytes");
  for (std::size_t slot = 0; slot < read; ++slot) {
    require(servedAsPage(module.reads(), banked, layout[slot], std::span(image).subspan(kPage * (slot + 1), kPage)),
            "every page of the image came with its own select bytes");
  }
  const bool leftPageZero =
      std::ranges::any_of(module.writes(), [&](const Reply& write) { return !selectsPageZero(write, banked); });
  if (leftPageZero) require(selectsPageZero(module.writes().back(), banked), "page 00h selected again at the end");
}

void checkRefresh(HostileModule& module, Bytes image) {
  module.forget();
  const Bytes before = image;
  char message[256];
  std::memset(message, '#', sizeof message);
  const std::int32_t result =
      BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, image.data(),
                                   static_cast<std::uint32_t>(image.size()), nullptr, message, sizeof message);
  require(std::memchr(message, '\0', sizeof message) != nullptr, "the message ends within its room");
  if (result != BravikModule_ReadWhole) {
    require(image == before, "a failed refresh leaves the image as it was");
    return;
  }
  const Bytes layout = layoutPages(module.lower());
  const bool banked = standardOf(module.lower()[0]) == Standard::cmis;
  require(std::ranges::equal(std::span(image).subspan(126, kPage + 2), std::span(before).subspan(126, kPage + 2)) ||
              layout.empty(),
          "a refresh keeps the select bytes and page 00h of a paged memory");
  if (banked && image.size() == 6 * kPage) {
    require(servedAsPage(module.reads(), true, 0x11, std::span(image).subspan(5 * kPage)),
            "refreshed lane monitors came with page 11h's select bytes");
  }
  if (!module.writes().empty()) require(selectsPageZero(module.writes().back(), banked), "page 00h selected again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  HostileModule module(provider);
  if (Connect(kSlot, "127.0.0.1", kPort) != 1) return 0;
  Bytes image(BravikModule_LargestImage, 0xEE);
  Bytes missing(BravikModule_MostMissingPages, 0xEE);
  std::uint32_t length = 0;
  std::uint32_t missingCount = 0;
  std::uint8_t powered = 0xEE;
  char message[256];
  std::memset(message, '#', sizeof message);
  const std::int32_t result =
      BravikModule_ReadImage(kSlot, kMemory, kDiagnostics, 0, image.data(), static_cast<std::uint32_t>(image.size()),
                             &length, missing.data(), &missingCount, &powered, message, sizeof message);
  require(length <= image.size() && missingCount <= missing.size(), "the outputs stay within their room");
  require(powered <= 1, "powered is 0 or 1");
  require(std::memchr(message, '\0', sizeof message) != nullptr, "the message ends within its room");
  image.resize(length);
  missing.resize(missingCount);
  checkRead(module, result, image, missing);
  if (result != BravikModule_ReadFailed && standardOf(image[0]) != Standard::unknown) checkRefresh(module, image);
  Disconnect(kSlot);
  return 0;
}

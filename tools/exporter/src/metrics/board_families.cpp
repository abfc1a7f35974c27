#include "metrics/board_families.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>

#include "metrics/metric_names.h"

namespace bravik::exporter {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;

enum class Family {
  up,
  pollDuration,
  pollFailures,
  lastPoll,
  lastSuccess,
  supplyVolts,
  currentRaw,
  temperatureRaw,
  moduleInfo,
  moduleTemperature,
  moduleSupply,
  moduleTxBias,
  moduleTxPower,
  moduleRxPower,
  moduleAlarm,
};

// In the order of Family.
constexpr std::array<const MetricName*, 15> kFamilies = {
    &kUp,           &kPollDuration, &kPollFailures,   &kLastPoll,      &kLastSuccess,
    &kSupplyVolts,  &kCurrentRaw,   &kTemperatureRaw, &kModuleInfo,    &kModuleTemperature,
    &kModuleSupply, &kModuleTxBias, &kModuleTxPower,  &kModuleRxPower, &kModuleAlarm,
};

class Families {
 public:
  Families() {
    for (std::size_t index = 0; index < kFamilies.size(); ++index) {
      families_[index].name = kFamilies[index]->name;
      families_[index].help = kFamilies[index]->help;
      families_[index].type = prometheus::MetricType::Gauge;
    }
    families_[static_cast<std::size_t>(Family::pollFailures)].type = prometheus::MetricType::Counter;
  }

  void addCounter(Family family, std::initializer_list<ClientMetric::Label> labels, double value) {
    ClientMetric& metric = families_[static_cast<std::size_t>(family)].metric.emplace_back();
    metric.label = labels;
    metric.counter.value = value;
  }

  void add(Family family, std::initializer_list<ClientMetric::Label> labels, double value) {
    ClientMetric& metric = families_[static_cast<std::size_t>(family)].metric.emplace_back();
    metric.label = labels;
    metric.gauge.value = value;
  }

  void addIfPresent(Family family, std::initializer_list<ClientMetric::Label> labels, std::optional<double> value) {
    if (value) add(family, labels, *value);
  }

  // The families that have series.
  std::vector<MetricFamily> take() {
    std::vector<MetricFamily> result;
    for (MetricFamily& family : families_) {
      if (!family.metric.empty()) result.push_back(std::move(family));
    }
    return result;
  }

 private:
  std::array<MetricFamily, kFamilies.size()> families_;
};

void addStatus(Families& families, const std::string& board, const PollStatus& status) {
  families.add(Family::up, {{"board", board}}, status.up ? 1 : 0);
  families.addCounter(Family::pollFailures, {{"board", board}}, status.failures);
  if (!status.polled) return;
  families.add(Family::pollDuration, {{"board", board}}, status.durationSeconds);
  families.add(Family::lastPoll, {{"board", board}}, status.lastPollSeconds);
  if (status.lastSuccessSeconds > 0) families.add(Family::lastSuccess, {{"board", board}}, status.lastSuccessSeconds);
}

void addBank(Families& families, const std::string& board, const BankReadings& bank) {
  const std::string bankText = std::to_string(bank.bank);
  for (std::size_t rail = 0; rail < kVoltageRails.size(); ++rail) {
    families.add(Family::supplyVolts,
                 {{"board", board}, {"bank", bankText}, {"rail", std::string(kVoltageRails[rail])}}, bank.volts[rail]);
  }
  for (std::size_t rail = 0; rail < kCurrentRails.size(); ++rail) {
    families.add(Family::currentRaw, {{"board", board}, {"bank", bankText}, {"rail", std::string(kCurrentRails[rail])}},
                 bank.currents[rail]);
  }
  families.add(Family::temperatureRaw, {{"board", board}, {"bank", bankText}}, bank.temperature);
}

void addModule(Families& families, const std::string& board, const ModuleReadings& module) {
  const ModuleIdentity& identity = module.identity;
  families.add(Family::moduleInfo,
               {{"board", board},
                {"type", identity.type},
                {"vendor", identity.vendor},
                {"part_number", identity.partNumber},
                {"serial_number", identity.serialNumber},
                {"revision", identity.revision}},
               1);
  families.addIfPresent(Family::moduleTemperature, {{"board", board}}, module.temperatureCelsius);
  families.addIfPresent(Family::moduleSupply, {{"board", board}}, module.supplyVolts);
  for (std::size_t index = 0; index < module.lanes.size(); ++index) {
    const LaneReadings& lane = module.lanes[index];
    const std::string laneText = std::to_string(index + 1);
    families.addIfPresent(Family::moduleTxBias, {{"board", board}, {"lane", laneText}}, lane.txBiasAmperes);
    families.addIfPresent(Family::moduleTxPower, {{"board", board}, {"lane", laneText}}, lane.txPowerWatts);
    families.addIfPresent(Family::moduleRxPower, {{"board", board}, {"lane", laneText}}, lane.rxPowerWatts);
  }
  for (const ModuleFlag& flag : module.flags) {
    // Module-wide quantities carry an empty lane, which Prometheus stores as no lane label.
    families.add(Family::moduleAlarm,
                 {{"board", board},
                  {"quantity", flag.quantity},
                  {"limit", flag.limit},
                  {"lane", flag.lane == 0 ? std::string() : std::to_string(flag.lane)}},
                 flag.raised ? 1 : 0);
  }
}

}  // namespace

std::vector<MetricFamily> boardFamilies(const std::vector<std::shared_ptr<const BoardState>>& boards) {
  Families families;
  for (const auto& board : boards) {
    board->visit([&](const PollStatus& status, const BoardReadings* readings) {
      addStatus(families, board->name(), status);
      if (readings == nullptr) return;
      for (const BankReadings& bank : readings->banks) addBank(families, board->name(), bank);
      if (readings->module) addModule(families, board->name(), *readings->module);
    });
  }
  return families.take();
}

}  // namespace bravik::exporter

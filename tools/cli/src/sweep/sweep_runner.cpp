#include "sweep/sweep_runner.h"

#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "Bravik.h"
#include "board/stress_writer.h"
#include "format/readings_format.h"
#include "parsing/stress_text.h"
#include "sweep/module_adapter.h"
#include "sweep/point_check.h"

namespace bravik::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a dwell looks whether to stop.
constexpr auto kStopCheck = std::chrono::milliseconds(20);

// Lines on stderr from several boards' threads come out whole.
std::mutex& stderrLock() {
  static std::mutex lock;
  return lock;
}

void sayOnStderr(const std::string& line) {
  const std::lock_guard hold(stderrLock());
  std::cerr << "bravik: " << line << '\n' << std::flush;
}

class Interrupted : public std::exception {};

class PointMeasurement {
 public:
  PointMeasurement(ConnectedSlot& slot, StressWriter& writer, SweepModule& module, const SweepPlan& plan,
                   const SweepHooks& hooks)
      : slot_(slot), writer_(writer), module_(module), plan_(plan), hooks_(hooks) {}

  PointResult measure(std::size_t index, const StressSettings& settings) {
    PointResult point;
    point.index = index;
    point.settings = settings;
    point.startedAt = utcTimestamp(std::chrono::system_clock::now());
    const SteadyClock::time_point started = SteadyClock::now();
    checkStop();
    writer_.set(settings);
    dwell();
    std::vector<PointSample> samples;
    for (std::uint32_t sample = 0; sample < plan_.samples; ++sample) {
      checkStop();
      samples.push_back({readVcc(), module_.sample()});
    }
    checkStop();
    const bool answered = module_.answersAtMemory();
    summarise(samples, point);
    point.moduleAnswered = point.moduleAnswered && answered;
    point.seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    return point;
  }

 private:
  void checkStop() const {
    if (hooks_.stopRequested()) throw Interrupted();
  }

  void dwell() const {
    const auto end = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(plan_.dwellSeconds));
    for (auto now = SteadyClock::now(); now < end; now = SteadyClock::now()) {
      checkStop();
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(end - now, kStopCheck));
    }
  }

  double readVcc() const {
    double volts = 0;
    std::uint8_t result = 0;
    {
      const WaitScope wait(slot_.waitNotice(), "Get_VCC");
      result = Get_VCC(slot_.number(), static_cast<std::uint8_t>(plan_.bank), &volts);
    }
    slot_.require(result, "Get_VCC");
    return volts;
  }

  ConnectedSlot& slot_;
  StressWriter& writer_;
  SweepModule& module_;
  const SweepPlan& plan_;
  const SweepHooks& hooks_;
};

// Writes the nominal supply and no noise back; after a failed exchange on a fresh connection,
// so that a late reply cannot pass for the reply to a write.
void restore(ConnectedSlot& slot, StressWriter& writer, const SweepPlan& plan, bool afterFailure,
             const SweepHooks& hooks) {
  const auto say = [&hooks](const std::string& line) {
    if (hooks.note) {
      hooks.note(line);
    } else {
      sayOnStderr(line);
    }
  };
  const StressSettings nominal = baselineSettings(plan);
  const std::string what = "supply " + voltsText(nominal.supplyMillivolts) + " V and noise off on board " +
                           slot.board() + ", bank " + std::to_string(plan.bank);
  try {
    if (afterFailure) slot.reconnect();
    writer.set(nominal);
    say("restored " + what);
  } catch (const BoardError& error) {
    say("could not restore " + what + ": " + error.what());
  }
}

}  // namespace

BoardResults runSweep(ConnectedSlot& slot, const SweepPlan& plan, std::optional<StressState> state,
                      const SweepHooks& hooks, std::optional<BoardResults> resumed) {
  BoardResults results = resumed ? std::move(*resumed) : BoardResults{};
  results.board = slot.board();
  results.plan = plan;
  const std::vector<StressSettings> points = sweepPoints(plan);
  results.plannedPoints = points.size();
  results.stopped.clear();
  if (results.startedAt.empty()) results.startedAt = utcTimestamp(std::chrono::system_clock::now());
  StressWriter writer(slot, static_cast<std::uint8_t>(plan.bank), std::move(state));
  bool wroteSettings = false;
  bool exchangeFailed = false;
  try {
    SweepModule module(slot);
    results.module = module.identity();
    PointMeasurement measurement(slot, writer, module, plan, hooks);
    wroteSettings = true;
    if (!results.baseline) {
      PointResult baseline = measurement.measure(0, baselineSettings(plan));
      judge(baseline, nullptr, plan.limits);
      results.baseline = baseline;
      hooks.pointDone(results, *results.baseline);
    }
    for (std::size_t index = results.points.size(); index < points.size(); ++index) {
      PointResult point = measurement.measure(index + 1, points[index]);
      judge(point, &*results.baseline, plan.limits);
      results.points.push_back(std::move(point));
      hooks.pointDone(results, results.points.back());
    }
  } catch (const Interrupted&) {
    results.stopped = "interrupted";
  } catch (const BoardError& error) {
    results.stopped = error.what();
    exchangeFailed = true;
  } catch (const std::exception& error) {
    results.stopped = error.what();
  }
  if (wroteSettings) restore(slot, writer, plan, exchangeFailed, hooks);
  results.finishedAt = utcTimestamp(std::chrono::system_clock::now());
  return results;
}

}  // namespace bravik::cli

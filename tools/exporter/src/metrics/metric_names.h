// The exporter's series: names and help texts, stated once. Dashboards and alert rules rely on
// the names; units are in them.
#pragma once

#include <string_view>

namespace bravik::exporter {

struct MetricName {
  std::string_view name;
  std::string_view help;
};

inline constexpr MetricName kUp{"bravik_up", "1 when the board's last poll succeeded, else 0"};
inline constexpr MetricName kPollDuration{"bravik_poll_duration_seconds", "How long the board's last poll took"};
inline constexpr MetricName kPollFailures{"bravik_poll_failures_total",
                                          "Polls of the board that failed, its connection attempts included"};
inline constexpr MetricName kLastPoll{"bravik_last_poll_timestamp_seconds",
                                      "Unix time at which the board's last poll ended, successful or not"};
inline constexpr MetricName kLastSuccess{"bravik_last_success_timestamp_seconds",
                                         "Unix time at which the poll ended whose readings are served; the readings' "
                                         "age is time() minus this"};
inline constexpr MetricName kBuildInfo{"bravik_exporter_build_info",
                                       "The exporter's version and the compiler that built it; always 1"};

inline constexpr MetricName kSupplyVolts{"bravik_supply_volts", "Rail voltage of a bank as the board reads it"};
inline constexpr MetricName kCurrentRaw{"bravik_current_raw",
                                        "Current reading of a bank's rail, the board's unscaled word"};
inline constexpr MetricName kTemperatureRaw{"bravik_temperature_raw",
                                            "Temperature reading of a bank, the board's unscaled word"};

inline constexpr MetricName kModuleInfo{"bravik_module_info",
                                        "The module in the board, by its identification; always 1"};
inline constexpr MetricName kModuleTemperature{"bravik_module_temperature_celsius",
                                               "The module's own temperature reading"};
inline constexpr MetricName kModuleSupply{"bravik_module_supply_volts", "The module's own supply voltage reading"};
inline constexpr MetricName kModuleTxBias{"bravik_module_tx_bias_amperes", "Laser bias current of a module lane"};
inline constexpr MetricName kModuleTxPower{"bravik_module_tx_power_watts",
                                           "Transmitted optical power of a module lane"};
inline constexpr MetricName kModuleRxPower{"bravik_module_rx_power_watts", "Received optical power of a module lane"};
inline constexpr MetricName kModuleAlarm{"bravik_module_alarm",
                                         "1 while the module raises the alarm or warning flag of a quantity and limit"};

}  // namespace bravik::exporter

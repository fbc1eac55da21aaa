// Whether the internet is reachable, the stand-in for the connected-state query of the map window.
//
// The answer never blocks the calling thread. It comes, in this order, from:
//   1. a forced answer: SetForced(), else the environment variable OVRANO_ONLINE ("1" or "0");
//   2. the system's network information (QNetworkInformation reachability) when a backend gives a
//      definite answer and the caller is on the application's main thread;
//   3. a short TCP connection attempt to the probe host (the map's tile server) made on a worker
//      thread; its answer is kept for a few seconds and a stale one starts a new attempt while the
//      last answer is returned. Before the first attempt has finished the answer is "reachable",
//      so a working map is never replaced by the offline page just because the probe is slow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QString;

namespace ovrano {

class Connectivity {
 public:
  static bool IsOnline();

  // Forces every answer (tests); std::nullopt goes back to the environment and the probes.
  static void SetForced(std::optional<bool> online);

  // The host the probe connects to. Default: tile.openstreetmap.org, port 443.
  static void SetProbeTarget(const std::string& host, uint16_t port);
  // Takes host and port from a URL or tile URL template ("https://a.tile.example/{z}/{x}/{y}.png");
  // false (nothing changed) when it names no host.
  static bool SetProbeTargetFromUrl(const QString& url);

  static std::pair<std::string, uint16_t> ProbeTarget();

  // Whether the system's network information is asked at all (tests of the probe turn it off).
  static void SetSystemInfoEnabled(bool enabled);

  // Starts a probe now unless one is running (for example at start-up, so the first real question
  // finds a fresh answer).
  static void Prime();

  // How long a probe answer is kept and how long one attempt may take.
  static constexpr int kCacheMs = 5000;
  static constexpr int kProbeTimeoutMs = 3000;
};

// Parses OVRANO_ONLINE: "1" -> true, "0" -> false, anything else (or unset) -> nullopt.
std::optional<bool> ParseOnlineOverride(const char* value);

}  // namespace ovrano

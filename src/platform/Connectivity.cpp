/*
 * Answers whether the network is reachable without blocking the caller: IsOnline tries a forced
 * answer, then the OVRANO_ONLINE variable, then the system's reachability on the main thread, and
 * last a cached result of a TCP connection attempt made on a detached thread. All state sits in
 * one ProbeState reached through State(), and every field is read and written under its mutex.
 * Probe threads hold their own shared_ptr to that state, so they can finish after any caller has
 * returned. SetProbeTarget clears the cached answer, and a probe that finishes for an old target
 * discards its result.
 */
#include "platform/Connectivity.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QString>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Trace.h"

namespace ovrano {

namespace {

using Clock = std::chrono::steady_clock;

// Shared with the probe threads, which may outlive any caller: they keep their own reference.
struct ProbeState {
  std::mutex mutex;
  std::string host = "tile.openstreetmap.org";
  uint16_t port = 443;
  bool haveAnswer = false;
  // Starts true so that IsOnline reports reachable until a probe has finished; haveAnswer false
  // marks it as unmeasured, so the first call starts a probe.
  bool online = true;
  Clock::time_point answeredAt{};
  // Keeps at most one probe at a time: it is set before a thread starts and cleared by that thread
  // under the mutex, or at once when no thread could be created.
  bool running = false;
  // Set by SetForced; when present it wins over the environment, the system and the probes.
  std::optional<bool> forced;
  bool systemInfo = true;
};

std::shared_ptr<ProbeState>& State() {
  // Callers copy this shared_ptr before locking, so the state stays alive for them and for the
  // probe threads.
  static auto state = std::make_shared<ProbeState>();
  return state;
}

// One connection attempt with a deadline. Name lookup is the C library's and may take longer
// than the deadline on a broken resolver; it runs on the worker thread, so nobody waits for it.
bool TcpReachable(const std::string& host, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  // A failed lookup, or one with no addresses, counts as unreachable.
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return false;
  bool reached = false;
  // There is one deadline for the whole address list, so a host with an IPv6 and an IPv4 address
  // shares the 3000 ms between them rather than getting 3000 ms each.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (addrinfo* ai = list; ai && !reached; ai = ai->ai_next) {
    // Non-blocking, so connect returns at once with EINPROGRESS and poll below bounds the wait.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc == 0) {
      reached = true;
    } else if (errno == EINPROGRESS) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      // A socket that becomes writable within the time left has finished its handshake; whether it
      // succeeded is read from SO_ERROR, because a failed connect also wakes poll.
      if (left > 0 && poll(&p, 1, static_cast<int>(left)) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        reached = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
    }
    close(fd);
    // Once the deadline has passed, the remaining addresses are not tried.
    if (Clock::now() >= deadline) break;
  }
  freeaddrinfo(list);
  return reached;
}

// The caller must hold state->mutex. Host and port are copied under that lock, so the thread
// probes the target current at this moment.
void StartProbeLocked(const std::shared_ptr<ProbeState>& state) {
  if (state->running) return;
  state->running = true;
  const std::string host = state->host;
  const uint16_t port = state->port;
  try {
    std::thread([state, host, port] {
      const bool online = TcpReachable(host, port, Connectivity::kProbeTimeoutMs);
      std::lock_guard<std::mutex> lock(state->mutex);
      // running is cleared before the target check, so a probe for an old host still lets the next
      // IsOnline start one for the new host.
      state->running = false;
      if (state->host != host || state->port != port) return;  // asked about another host since
      state->online = online;
      state->haveAnswer = true;
      // answeredAt opens the kCacheMs window: a call 4 s later returns this answer, and a call 6 s
      // later returns it and starts another probe.
      state->answeredAt = Clock::now();
    }).detach();
  } catch (const std::system_error&) {
    state->running = false;  // no thread to be had: keep the last answer
  }
}

// The system's own answer, or nullopt when it has none. Only asked on the main thread, where
// the backend lives.
std::optional<bool> SystemReachability() {
  QCoreApplication* app = QCoreApplication::instance();
  // Calls from other threads, or with no application object, fall through to the probe.
  if (!app || QThread::currentThread() != app->thread()) return std::nullopt;
  // The backend is loaded once per process; a failed load is not retried.
  static bool tried = false;
  static bool loaded = false;
  if (!tried) {
    tried = true;
    loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    TRACE("network information backend: %s\n",
          loaded && QNetworkInformation::instance() ? qPrintable(QNetworkInformation::instance()->backendName())
                                                    : "none");
  }
  QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
  if (!info) return std::nullopt;
  // Local and Site mean a network without the internet, so they count as offline; Unknown gives no
  // answer and lets the probe decide.
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
      return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
      return false;
    case QNetworkInformation::Reachability::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> ParseOnlineOverride(const char* value) {
  if (!value) return std::nullopt;
  if (std::strcmp(value, "1") == 0) return true;
  if (std::strcmp(value, "0") == 0) return false;
  return std::nullopt;
}

bool Connectivity::IsOnline() {
  const std::shared_ptr<ProbeState> state = State();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->forced) return *state->forced;
  }
  // The variable is read on every call, so a change is seen at the next question.
  if (auto env = ParseOnlineOverride(std::getenv("OVRANO_ONLINE"))) return *env;
  // The lock is released before the system is asked, so the backend query never runs while holding
  // the mutex the probe threads take.
  bool askSystem;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    askSystem = state->systemInfo;
  }
  if (askSystem) {
    if (auto system = SystemReachability()) return *system;
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  // The answer is stale when nothing was measured for the current target or it is older than
  // kCacheMs; the old value is still returned at once while the new probe runs.
  const bool stale = !state->haveAnswer ||
                     Clock::now() - state->answeredAt > std::chrono::milliseconds(kCacheMs);
  if (stale) StartProbeLocked(state);
  return state->online;
}

void Connectivity::SetForced(std::optional<bool> online) {
  const std::shared_ptr<ProbeState> state = State();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->forced = online;
}

void Connectivity::SetProbeTarget(const std::string& host, uint16_t port) {
  // An empty host or port 0 is ignored and the current target stays.
  if (host.empty() || port == 0) return;
  const std::shared_ptr<ProbeState> state = State();
  std::lock_guard<std::mutex> lock(state->mutex);
  // Setting the same target again keeps the cached answer.
  if (state->host == host && state->port == port) return;
  state->host = host;
  state->port = port;
  state->haveAnswer = false;  // the old answer was about another host
}

bool Connectivity::SetProbeTargetFromUrl(const QString& url) {
  // A template's placeholders ({s}, {z} ...) are not valid in a host name; use the first
  // sub-domain letter where the template lets the client pick one.
  QString text = url;
  text.replace("{s}", "a");
  const QUrl parsed(text);
  const QString host = parsed.host();
  if (!parsed.isValid() || host.isEmpty() || host.contains('{')) return false;
  const QString scheme = parsed.scheme().toLower();
  const int port = parsed.port(scheme == "http" ? 80 : 443);
  if (port <= 0 || port > 65535) return false;
  SetProbeTarget(host.toStdString(), static_cast<uint16_t>(port));
  return true;
}

std::pair<std::string, uint16_t> Connectivity::ProbeTarget() {
  const std::shared_ptr<ProbeState> state = State();
  std::lock_guard<std::mutex> lock(state->mutex);
  return {state->host, state->port};
}

void Connectivity::SetSystemInfoEnabled(bool enabled) {
  const std::shared_ptr<ProbeState> state = State();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->systemInfo = enabled;
}

void Connectivity::Prime() {
  const std::shared_ptr<ProbeState> state = State();
  std::lock_guard<std::mutex> lock(state->mutex);
  // With a forced answer, no probe is started.
  if (state->forced) return;
  StartProbeLocked(state);
}

}  // namespace ovrano

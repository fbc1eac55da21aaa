/*
 * Decides once per process, from OVRANO_TRACE, whether trace lines are written, and formats each
 * line as "file (line) : <Class::Function> message" in one fixed buffer before sending it whole.
 * Output goes, under one mutex, to a sink installed by tests or else to standard error.
 * TraceFunctionName shortens __PRETTY_FUNCTION__ for the prefix, and TraceWrite is the variadic
 * front for TraceWriteV.
 */
#include "Trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace ovrano {
namespace {

std::atomic<int> g_enabled{-1};  // -1: not read yet
std::atomic<TraceSink> g_sink{nullptr};
std::mutex g_writeMutex;

// Any non-empty value other than "0" turns tracing on; an unset, empty or "0" value leaves it off.
bool ReadSwitch() {
  const char* v = std::getenv("OVRANO_TRACE");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

}  // namespace

bool TraceEnabled() {
  int v = g_enabled.load(std::memory_order_relaxed);
  // The first caller reads the environment and caches 0 or 1; later calls use the cached value
  // until TraceReloadSwitch reads it again.
  if (v < 0) {
    v = ReadSwitch() ? 1 : 0;
    g_enabled.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

void TraceReloadSwitch() { g_enabled.store(ReadSwitch() ? 1 : 0); }

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

std::string TraceFunctionName(const char* pretty) {
  std::string s(pretty ? pretty : "");
  // Cut the parameter list: the first '(' at template depth 0 that is not part of "operator()".
  int depth = 0;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == '(' && depth == 0) {
      // For "Foo::operator()(int)", the '(' right after "operator" and its ')' are skipped, so the
      // cut lands on the second '(' that opens the parameters.
      if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
        ++i;
        continue;
      }
      cut = i;
      break;
    }
  }
  if (cut != std::string::npos) s.erase(cut);
  // Drop the return type: everything up to the last blank at template depth 0.
  depth = 0;
  size_t start = 0;
  // For "static void ovrano::Foo::Bar", the last blank at depth 0 comes before "ovrano", which
  // leaves "ovrano::Foo::Bar". Blanks inside template arguments such as "map<int, int>" are
  // ignored.
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == ' ' && depth == 0) start = i + 1;
  }
  s.erase(0, start);
  // Leave out the namespace of our own code; windows trace as "Class::Function".
  if (s.rfind("ovrano::", 0) == 0) s.erase(0, 8);
  return s;
}

void TraceWriteV(const char* file, int line, const char* pretty, bool error, const char* fmt, va_list args) {
  char buf[2048];
  std::string func = TraceFunctionName(pretty);
  int n = std::snprintf(buf, sizeof buf, error ? "%s (%d) : <%s>*ERR* " : "%s (%d) : <%s> ", BaseName(file), line,
                        func.c_str());
  if (n < 0) return;
  // snprintf returns the length it would have written, so an overlong prefix is clamped to the
  // buffer. vsnprintf then has only the terminator's byte and adds nothing.
  size_t used = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
  int m = std::vsnprintf(buf + used, sizeof buf - used, fmt, args);
  if (m > 0) used += static_cast<size_t>(m) < sizeof buf - used ? static_cast<size_t>(m) : sizeof buf - used - 1;
  // The lock is taken only after formatting, so threads wait only on output, and each line reaches
  // the sink or the descriptor as one unit.
  std::lock_guard<std::mutex> lock(g_writeMutex);
  if (TraceSink sink = g_sink.load()) {
    sink(buf, used);
    return;
  }
  size_t off = 0;
  // Partial writes are continued, and an error or a zero-byte write drops the rest of the line.
  while (off < used) {
    ssize_t w = ::write(STDERR_FILENO, buf + off, used - off);
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
}

void TraceWrite(const char* file, int line, const char* pretty, bool error, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  TraceWriteV(file, line, pretty, error, fmt, args);
  va_end(args);
}

}  // namespace ovrano

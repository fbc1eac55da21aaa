// Diagnostic trace lines: "file (line) : <Class::Function> message".
// Silent unless OVRANO_TRACE is set in the environment.
#pragma once

#include <cstdarg>
#include <string>

namespace ovrano {

// True when trace output is on. Read from the environment once; tests may re-read it.
bool TraceEnabled();
void TraceReloadSwitch();

// Reduces __PRETTY_FUNCTION__ to the qualified name ("CVelaPlayerDlg2::MoviePlay").
std::string TraceFunctionName(const char* prettyFunction);

// Formats and writes one whole line with a single write, so threads never interleave.
void TraceWrite(const char* file, int line, const char* prettyFunction, bool error, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void TraceWriteV(const char* file, int line, const char* prettyFunction, bool error, const char* fmt, va_list args);

// Where lines go; standard error unless a test redirects it (nullptr restores).
using TraceSink = void (*)(const char* text, size_t length);
void SetTraceSink(TraceSink sink);

}  // namespace ovrano

#define TRACE(...)                                                                          \
  do {                                                                                      \
    if (::ovrano::TraceEnabled())                                                           \
      ::ovrano::TraceWrite(__FILE__, __LINE__, __PRETTY_FUNCTION__, false, __VA_ARGS__);    \
  } while (0)

#define TRACE_ERR(...)                                                                      \
  do {                                                                                      \
    if (::ovrano::TraceEnabled())                                                           \
      ::ovrano::TraceWrite(__FILE__, __LINE__, __PRETTY_FUNCTION__, true, __VA_ARGS__);     \
  } while (0)

// What the metadata parsers share: the card file reader, the field readers, the record caps and the
// error trace that names the parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/Bytes.h"
#include "bytes/Limits.h"
#include "platform/RandomAccessFile.h"
#include "platform/Trace.h"

// Error trace of a parser's Parse, also from the helpers Parse calls, so every line names Class::Parse.
#define PARSE_TRACE_ERR(Class, ...)                                                                      \
  do {                                                                                                  \
    if (::ovrano::TraceEnabled())                                                                       \
      ::ovrano::TraceWrite(__FILE__, __LINE__, "int " #Class "::Parse(const char*)", true, __VA_ARGS__); \
  } while (0)

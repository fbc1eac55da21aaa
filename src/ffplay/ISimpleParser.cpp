/*
 * Frees the parsers' shared result buffers and holds the marker-line stream, which falls back to
 * standard output.
 */
#include "ffplay/ISimpleParser.h"

#include <cstdlib>

void ISimpleParser::ReleaseResults() {
  std::free(gpsText);
  std::free(gpsRecords);
  std::free(sensorData);
  std::free(sensorTriplets);
  // Nulled pointers make IsEmpty true again and make a second release a no-op, since free(nullptr)
  // does nothing.
  gpsText = nullptr;
  gpsRecords = nullptr;
  sensorData = nullptr;
  sensorTriplets = nullptr;
  frameCount = 0;
  gpsTextSize = 0;
  gpsCount = 0;
  sensorDataSize = 0;
}

namespace {
FILE* g_markerStream = nullptr;
}

FILE* ParserMarkerStream() { return g_markerStream ? g_markerStream : stdout; }
void SetParserMarkerStream(FILE* stream) { g_markerStream = stream; }

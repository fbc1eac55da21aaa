// One parser's Parse on arbitrary file contents; OVRANO_FUZZ_PARSER picks the parser.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ffplay/CameraGpsParser.h"
#include "ffplay/AVISimpleParser.h"
#include "ffplay/AVIUserDataParser.h"
#include "ffplay/AmbaParser.h"
#include "ffplay/KGPSData.h"
#include "ffplay/MovieSimpleParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInput input;
  static OVRANO_FUZZ_PARSER parser;
  const char* path = input.Write(data, size);
  parser.Parse(path);
  // Touch every result the way KGPSData2's look-ups do, so a bad count shows up here.
  volatile double sink = 0;
  for (int32_t i = 0; i < parser.gpsCount; ++i) sink = sink + parser.gpsRecords[i].latitude;
  for (int32_t i = 0; i + 24 <= parser.sensorDataSize; i += 24) sink = sink + parser.sensorData[i];
  if (parser.sensorTriplets)
    for (int32_t i = 0; i < parser.sensorDataSize / 24; ++i) sink = sink + parser.sensorTriplets[i].z;
  for (int32_t i = 0; i < parser.gpsTextSize; ++i) sink = sink + parser.gpsText[i];
  parser.Clear();
  return 0;
}

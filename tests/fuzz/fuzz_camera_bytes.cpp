// Other cameras' record decoders on arbitrary bytes: the first byte picks the decoder, the rest is
// its input (a freeGPS block, a GPMF payload, BlackVue NMEA text or 3gf records, a Tesla SEI payload).
#include <cstddef>
#include <cstdint>

#include "cameras/Mp4File.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0];
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  cameras::CameraTrack t;
  switch (which % 5) {
    case 0: cameras::DecodeFreeGpsBlock(p, n, 0, &t); break;
    case 1: cameras::DecodeGpmf(p, n, 0, 1, &t); break;
    case 2: cameras::DecodeBlackVueNmea(reinterpret_cast<const char*>(p), n, 1000, &t); break;
    case 3: cameras::DecodeBlackVue3gf(p, n, 1000, &t); break;
    case 4: cameras::DecodeTeslaPayload(p, n, 0, &t); break;
  }
  // Every record kept is on the earth and finite.
  for (const cameras::TimedFix& f : t.fixes)
    if (!(f.record.latitude >= -90 && f.record.latitude <= 90 && f.record.longitude >= -180 &&
          f.record.longitude <= 180 && f.record.speed >= 0))
      __builtin_trap();
  for (const cameras::TimedG& g : t.g)
    if (!(g.sample.x >= -16 && g.sample.x <= 16)) __builtin_trap();
  return 0;
}

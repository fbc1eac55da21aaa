// The SEI user-data scanner on an arbitrary packet, with the GPS block read out of every unit.
#include <cstddef>
#include <cstdint>

#include "ffplay/SeiUserData.h"

namespace {
void Read(void* ctx, const uint8_t* data, size_t count) {
  if (count > kSeiUserDataMax) __builtin_trap();
  GpsFixMessage fix;
  if (ReadSeiGpsFix(data, count, &fix)) *static_cast<double*>(ctx) += fix.latitude + fix.gz;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile double sink = 0;
  double acc = 0;
  ScanSeiUserData(data, size, &Read, &acc);
  sink = acc;
  (void)sink;
  return 0;
}

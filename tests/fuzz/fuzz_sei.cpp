// The SEI user-data scanner on an arbitrary packet, with the GPS block read out of every unit. The
// same bytes, as text, check the parsers' number reader against strtod in the C locale.
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ffplay/KGPSData.h"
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

  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char text[72];
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = 0;
  const double want = strtod_l(text, nullptr, c);
  const double got = ReadLeadingNumber(text);
  if (!(std::isnan(want) && std::isnan(got)) && std::memcmp(&want, &got, sizeof want) != 0) __builtin_trap();
  return 0;
}

// The registry: every camera family's descriptor, listed once. A new family is one file under
// families/ defining its descriptor and one line here.
#include <algorithm>
#include <array>
#include <vector>

#include "cameras/Camera.h"
#include "cameras/layouts/Layouts.h"

// The families, in the order their names are tried: the first match wins. Each name form is distinct
// enough that the order only matters for speed (the common dated forms first).
#define OVRANO_CAMERA_FAMILIES(F) \
  F(kBlackVueFamily)              \
  F(kTeslaFamily)                 \
  F(kViofoFamily)                 \
  F(k70maiFamily)                 \
  F(kThinkwareFamily)             \
  F(kNextbaseFamily)              \
  F(kGarminFamily)                \
  F(kGoProFamily)                 \
  F(kDjiFamily)                   \
  /* one line a family, above this one */

namespace cameras {

#define OVRANO_DECLARE_FAMILY(family) extern const CameraFamily family;
#define OVRANO_FAMILY_ADDRESS(family) &family,
OVRANO_CAMERA_FAMILIES(OVRANO_DECLARE_FAMILY)

namespace {

constexpr const CameraFamily* kFamilies[] = {OVRANO_CAMERA_FAMILIES(OVRANO_FAMILY_ADDRESS)};

// Layouts no one family owns: Google's CAMM, written by action and 360-degree cameras.
constexpr LayoutReader kSharedReaders[] = {
    {"camm", 50, [](Mp4File& m, const char*, CameraTrack* o) { return ReadCammGps(m, o); }},
};

}  // namespace

std::span<const CameraFamily* const> CameraFamilies() { return kFamilies; }

const CameraFamily* FindCameraFamily(std::string_view name) {
  for (const CameraFamily* f : kFamilies)
    if (name == f->name) return f;
  return nullptr;
}

std::span<const LayoutReader* const> LayoutReaders() {
  static const std::vector<const LayoutReader*> readers = [] {
    std::vector<const LayoutReader*> all;
    for (const CameraFamily* f : kFamilies)
      for (const LayoutReader& r : f->readers) all.push_back(&r);
    for (const LayoutReader& r : kSharedReaders) all.push_back(&r);
    std::stable_sort(all.begin(), all.end(), [](const LayoutReader* a, const LayoutReader* b) { return a->order < b->order; });
    return all;
  }();
  return readers;
}

bool RecogniseCameraName(const NameContext& where, Recognised* out) {
  for (const CameraFamily* family : kFamilies) {
    Recognised r;
    if (family->match(where, &r)) {
      r.family = family->name;
      *out = std::move(r);
      return true;
    }
  }
  return false;
}

}  // namespace cameras

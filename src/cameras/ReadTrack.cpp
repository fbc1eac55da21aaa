#include "cameras/ReadTrack.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cameras/Camera.h"
#include "cameras/Mp4File.h"

namespace cameras {

namespace {

// The clip's name and the two folders above it, as the families' matchers see them.
NameContext ContextOf(std::string_view path) {
  NameContext where;
  auto cut = [](std::string_view* rest) {
    const size_t slash = rest->rfind('/');
    const std::string_view last = slash == std::string_view::npos ? *rest : rest->substr(slash + 1);
    *rest = slash == std::string_view::npos ? std::string_view() : rest->substr(0, slash);
    return last;
  };
  where.name = cut(&path);
  where.parent = cut(&path);
  where.grandparent = cut(&path);
  return where;
}

// A clip named as a family's whose own layouts gave nothing: say so, so that "no GPS" on such a clip
// can be told from a clip of a camera that writes none.
void WarnFamilyEmpty(const char* path, CameraTrack* out) {
  Recognised r;
  if (!RecogniseCameraName(ContextOf(path), &r)) return;
  const CameraFamily* family = FindCameraFamily(r.family);
  if (!family || family->readers.empty()) return;
  std::string layouts;
  for (const LayoutReader& reader : family->readers)
    if (layouts.find(reader.layout) == std::string::npos) layouts += (layouts.empty() ? "" : ", ") + std::string(reader.layout);
  out->warnings.Add(std::string("named as a ") + family->name + " clip, but no record of its layouts (" + layouts +
                    ") was found");
}

}  // namespace

bool ReadCameraTrack(const char* path, CameraTrack* out) {
  out->Clear();
  if (!path) return false;
  Mp4File mp4;
  if (!mp4.Open(path)) return false;
  Warnings warnings;
  CameraTrack t;
  for (const LayoutReader* r : LayoutReaders()) {
    if (!mp4.IsMp4() && !r->beyondMp4) continue;
    t.Clear();
    const bool recognised = r->read(mp4, path, &t);
    t.WarnDropped();
    warnings.Append(t.warnings);
    if (!recognised) continue;
    if (t.Empty()) {
      warnings.Add(std::string("the ") + r->layout + " layout is there, but it holds no records");
      continue;
    }
    if (!*t.layout) t.layout = r->layout;
    break;
  }
  if (t.Empty()) t.Clear();
  auto byTime = [](const auto& a, const auto& b) { return a.t < b.t; };
  // Records come in time order from every layout but a broken one.
  if (!std::is_sorted(t.fixes.begin(), t.fixes.end(), byTime)) std::stable_sort(t.fixes.begin(), t.fixes.end(), byTime);
  if (!std::is_sorted(t.g.begin(), t.g.end(), byTime)) std::stable_sort(t.g.begin(), t.g.end(), byTime);
  *out = std::move(t);
  out->warnings = std::move(mp4.warnings);
  out->warnings.Append(warnings);
  if (out->Empty()) WarnFamilyEmpty(path, out);
  return !out->Empty();
}

}  // namespace cameras

// The read-outs over the playing picture: the clock of each channel's timeline, the same drawing on
// planar and interleaved pictures, another channel's clock only where it differs from the front's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cameras/CivilDate.h"
#include "export/LiveReadouts.h"

namespace {

using clipexport::kNoClock;
using clipexport::LiveTimeline;

const int64_t kMay1 = cameras::ClockMs(2024, 5, 1, 10, 18, 20);  // 2024-05-01 10:18:20

// Each part is its start on the timeline in seconds and the clock at that start in ms, or
// kNoClock; the fixes go into the timeline's telemetry.
std::shared_ptr<const LiveTimeline> Timeline(std::vector<LiveTimeline::Part> parts,
                                             std::vector<clipexport::PieceFix> fixes = {}) {
  auto tl = std::make_shared<LiveTimeline>();
  tl->parts = std::move(parts);
  tl->telemetry.fixes = std::move(fixes);
  return tl;
}

TEST(LiveTimelineTest, TheClockFollowsTheFileOnShow) {
  // Tracing 25.5 s: it falls in the third part, which starts at 20 s, so the clock is that part's
  // kMay1 + 3600000 plus 5.5 s. At 12 s the second part has no clock, and the first part's clock
  // does not carry on into it.
  const auto tl = Timeline({{0, kMay1}, {10, kNoClock}, {20, kMay1 + 3600000}});
  const struct {
    double t;
    int64_t clock;
  } kCases[] = {
      {0, kMay1},          {9.99, kMay1 + 9990},  {-0.5, kMay1 - 500},  // before the first file: the first's clock
      {12, kNoClock},      {25.5, kMay1 + 3600000 + 5500},
      {31, kMay1 + 3600000 + 11000},  // past the end: the last file's clock runs on
  };
  for (const auto& c : kCases) EXPECT_EQ(tl->ClockAt(c.t), c.clock) << c.t;
  // An empty timeline has no clock at any time.
  EXPECT_EQ(Timeline({})->ClockAt(3), kNoClock);
}

// A grey picture with some colour, planar (YV12 order does not matter here: Y, U, V planes).
struct Planar {
  int w, h;
  std::vector<uint8_t> y, u, v;
  Planar(int width, int height) : w(width), h(height), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {
    // Luma runs 60 to 209, since i * 7 % 150 is at most 149, so the background never passes
    // ClockInk's threshold of 225.
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(60 + i * 7 % 150);
    // Both chroma planes vary as well (U 90 to 149, V 121 to 170), so a write to the wrong plane
    // or offset shows up in the comparisons.
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(90 + i % 60), v[i] = static_cast<uint8_t>(170 - i % 50);
  }
  OverlayPlanes Planes() {
    OverlayPlanes p;
    p.plane[0] = y.data(), p.plane[1] = u.data(), p.plane[2] = v.data();
    // Chroma rows here are half the luma width and chromaStep keeps its default, unlike the NV12
    // copy built further down.
    p.stride[0] = w, p.stride[1] = p.stride[2] = w / 2;
    p.width = w, p.height = h;
    return p;
  }
};

// Ink of the clock's text: pixels brighter than band or outline can be.
std::vector<bool> ClockInk(const std::vector<uint8_t>& y, int w, int h, const std::string& text) {
  int x0, y0;
  // Reads exactly the box DrawText would fill for this text at the clock's origin and scale, so
  // two ink vectors for the same text line up pixel for pixel.
  clipexport::ClockTextOrigin(w, h, &x0, &y0);
  const int s = clipexport::ReadoutScale(h);
  std::vector<bool> ink;
  for (int r = y0; r < y0 + clipexport::TextHeight(s); ++r)
    for (int x = x0; x < x0 + clipexport::TextWidth(text, s); ++x) ink.push_back(y[size_t(r) * w + x] > 225);
  return ink;
}

std::vector<bool> RenderedClock(const std::string& text, int w, int h) {
  // The reference is DrawText alone on a flat picture: luma 16 and neutral chroma, with no band or
  // outline under the text.
  std::vector<uint8_t> y(size_t(w) * h, 16), u(size_t(w / 2) * (h / 2), 128), v(u);
  const clipexport::Picture p{{y.data(), u.data(), v.data()}, {w, w / 2, w / 2}, w, h};
  int x0, y0;
  clipexport::ClockTextOrigin(w, h, &x0, &y0);
  clipexport::DrawText(p, x0, y0, text, clipexport::ReadoutScale(h), clipexport::kWhite);
  return ClockInk(y, w, h, text);
}

size_t Differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  // Pixels one vector has beyond the other each count as a difference, so texts of different
  // widths never pass as alike.
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

std::string ClockText(int64_t ms) {
  char text[40];
  clipexport::FormatClock(ms, text, sizeof text);
  return text;
}

TEST(LiveReadoutsTest, ChannelZeroShowsTheClockOfEachPicturesTime) {
  const auto front = Timeline({{0, kMay1}}, {{1.0, 48.1, 11.5, 57, 90, 0, kNoClock, false}});
  clipexport::LiveReadouts readouts(front, nullptr, clipexport::Units::kKmh);
  // The timeline has one part starting at 0, so the expected clock is kMay1 + 1500 ms and kMay1 +
  // 2270 ms.
  for (double t : {1.5, 2.27}) {
    SCOPED_TRACE(t);
    Planar pic(640, 360);
    readouts.Draw(pic.Planes(), t);
    const std::string expected = ClockText(kMay1 + std::llround(t * 1000));
    const std::vector<bool> want = RenderedClock(expected, pic.w, pic.h);
    size_t ink = 0;
    for (bool b : want) ink += b;
    // More than 100 reference ink pixels keeps the comparison from passing on a text that draws
    // almost nothing.
    ASSERT_GT(ink, 100u);
    const std::vector<bool> seen = ClockInk(pic.y, pic.w, pic.h, expected);
    const size_t right = Differences(seen, want);
    // At most a twentieth of the reference ink may differ; the next check needs the 110 ms later
    // text to differ by more than three times that plus a fiftieth.
    EXPECT_LT(right, ink / 20);
    // A time a tenth of a second later reads differently.
    EXPECT_GT(Differences(seen, RenderedClock(ClockText(kMay1 + std::llround(t * 1000) + 110), pic.w, pic.h)),
              3 * right + ink / 50);
  }
}

TEST(LiveReadoutsTest, InterleavedChromaGetsTheSameDrawingAsPlanar) {
  const auto front = Timeline({{0, kMay1}}, {{1.0, 48.1, 11.5, 57, 90, 0, kNoClock, false}});
  Planar planar(320, 180);
  // The same picture as NV12: U and V interleaved in one plane.
  std::vector<uint8_t> y = planar.y, uv(planar.u.size() * 2);
  for (size_t i = 0; i < planar.u.size(); ++i) uv[2 * i] = planar.u[i], uv[2 * i + 1] = planar.v[i];
  OverlayPlanes nv12;
  // In NV12, V starts one byte after U in the shared plane; a stride of the full width and
  // chromaStep 2 give each of them every other byte.
  nv12.plane[0] = y.data(), nv12.plane[1] = uv.data(), nv12.plane[2] = uv.data() + 1;
  nv12.stride[0] = planar.w, nv12.stride[1] = nv12.stride[2] = planar.w;
  nv12.chromaStep = 2;
  nv12.width = planar.w, nv12.height = planar.h;
  const std::vector<uint8_t> untouched = planar.u;
  clipexport::LiveReadouts a(front, nullptr, clipexport::Units::kMph), b(front, nullptr, clipexport::Units::kMph);
  a.Draw(planar.Planes(), 1.25);
  b.Draw(nv12, 1.25);
  // Makes sure the chroma was actually drawn on, so the byte-for-byte checks below cannot pass on
  // untouched planes.
  EXPECT_NE(planar.u, untouched) << "the band shades the colour under it";
  // Both luma planes started as copies of the same values, so they must match exactly after
  // drawing.
  EXPECT_EQ(y, planar.y);
  for (size_t i = 0; i < planar.u.size(); ++i) {
    ASSERT_EQ(uv[2 * i], planar.u[i]) << i;
    ASSERT_EQ(uv[2 * i + 1], planar.v[i]) << i;
  }
}

TEST(LiveReadoutsTest, AnotherChannelShowsItsClockOnlyWhereItDiffers) {
  const auto front = Timeline({{0, kMay1}});
  const struct {
    const char* what;
    int64_t ownClock;
    bool drawn;
  } kCases[] = {
      {"the same clock, a moment apart", kMay1 + 400, false},
      {"an hour apart", kMay1 + 3600000, true},
      {"no clock of its own", kNoClock, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The rear's own timeline starts at 0 with the case's clock, so at 2.0 s it reads ownClock +
    // 2000, compared against the front's kMay1 + 2000.
    clipexport::LiveReadouts rear(front, Timeline({{0, c.ownClock}}), clipexport::Units::kKmh);
    Planar pic(640, 360);
    const std::vector<uint8_t> before = pic.y;
    rear.Draw(pic.Planes(), 2.0);
    if (!c.drawn) {
      EXPECT_EQ(pic.y, before);
      continue;
    }
    const std::string expected = ClockText(c.ownClock + 2000);
    const std::vector<bool> want = RenderedClock(expected, pic.w, pic.h);
    size_t ink = 0;
    for (bool b : want) ink += b;
    EXPECT_LT(Differences(ClockInk(pic.y, pic.w, pic.h, expected), want), ink / 20);
    // Only the clock: the rest of the picture (where speed and G would go) is as it was.
    const int bottom = pic.h / 2;
    EXPECT_TRUE(std::equal(pic.y.begin() + size_t(bottom) * pic.w, pic.y.end(), before.begin() + size_t(bottom) * pic.w));
  }
}

}  // namespace

// GetEnhancement and GetEnhancement2: tone curves, windows and the exact arithmetic of the linear stretch.
#include "Pictures.h"
#include "TaviroDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

using namespace taviro_test;

namespace {

std::vector<uint8_t> Enhance(const Picture& p, int cx, int cy, uint8_t sentinel = 0xA5)
{
    std::vector<uint8_t> out(kOutBytes, sentinel);
    GetEnhancement(p.data(), out.data(), p.w, p.h, cx, cy);
    return out;
}

std::vector<uint8_t> Enhance2(const Picture& p, int cx, int cy, uint8_t sentinel = 0xA5)
{
    std::vector<uint8_t> out(kOutBytes, sentinel);
    GetEnhancement2(p.data(), out.data(), p.w, p.h, cx, cy);
    return out;
}

// 300 x 300 picture whose byte-1 levels are as even as 90000 pixels allow (351 or 352 of each), in shuffled
// order; byte 0 walks through every level, byte 2 is noise.
Picture EvenLevels()
{
    Picture p(kOut, kOut);
    std::vector<uint8_t> levels(kOut * kOut);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = uint8_t(i % 256);
    std::mt19937 rng(7);
    std::shuffle(levels.begin(), levels.end(), rng);
    for (size_t i = 0; i < levels.size(); ++i) {
        p.px[i * 3 + 0] = uint8_t((i * 37) % 256);
        p.px[i * 3 + 1] = levels[i];
        p.px[i * 3 + 2] = uint8_t(rng());
    }
    return p;
}

TEST(GetEnhancement, PictureOfHundredsComesOutUnchanged)
{
    const Picture p(kOut, kOut, 100);
    EXPECT_EQ(Enhance(p, 150, 150), p.px);
}

TEST(GetEnhancement, EvenHistogramGivesTheDocumentedCurve)
{
    const Picture p = EvenLevels();
    const auto out = Enhance(p, 150, 150);

    // Byte 0 reveals the curve level by level; bytes 1 and 2 must follow the same curve from byte 1.
    std::array<int, 256> curve;
    curve.fill(-1);
    for (int i = 0; i < kOut * kOut; ++i) {
        const uint8_t s0 = p.px[i * 3];
        if (curve[s0] < 0)
            curve[s0] = out[i * 3];
        ASSERT_EQ(out[i * 3], curve[s0]) << "byte 0 is not a function of the source level " << int(s0);
    }
    for (int i = 0; i < kOut * kOut; ++i) {
        ASSERT_EQ(out[i * 3 + 1], curve[p.px[i * 3 + 1]]) << "pixel " << i;
        ASSERT_EQ(out[i * 3 + 2], out[i * 3 + 1]) << "pixel " << i;
    }
    EXPECT_EQ(curve[10], 8);
    EXPECT_EQ(curve[100], 107);
    EXPECT_EQ(curve[200], 220);
    EXPECT_EQ(curve[216], 238);
    for (int j = 217; j < 256; ++j)
        EXPECT_EQ(curve[j], 239) << "level " << j;
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
}

struct FlatCase {
    uint8_t level;
    uint8_t expected;
};

class GetEnhancementFlat : public ::testing::TestWithParam<FlatCase> {};

TEST_P(GetEnhancementFlat, SingleLevelPicture)
{
    const Picture p(kOut, kOut, GetParam().level);
    const auto out = Enhance(p, 150, 150);
    EXPECT_EQ(out, std::vector<uint8_t>(kOutBytes, GetParam().expected));
}

// Only 255s: low point -1 (level 255 never counts), L 13, high 255, Hh 241 -> 240.
// Only 0s: low point 0, L 14, high 0, Hh 217 -> 0.
INSTANTIATE_TEST_SUITE_P(Taviro, GetEnhancementFlat,
                         ::testing::Values(FlatCase{255, 240}, FlatCase{0, 0}, FlatCase{100, 100}));

// A 420 x 420 picture with a gradient, so each window has its own histogram and its own curve.
Picture Gradient420()
{
    Picture p(420, 420);
    std::mt19937 rng(11);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint8_t* q = p.at(x, y);
            q[0] = uint8_t((x * 7 + y * 3) % 256);
            q[1] = uint8_t(std::min(255, x / 3 + y / 4 + int(rng() % 40)));
            q[2] = uint8_t(rng());
        }
    return p;
}

struct WindowCase {
    int c;
    int start;
};

class GetEnhancementWindow : public ::testing::TestWithParam<std::tuple<WindowCase, WindowCase>> {};

TEST_P(GetEnhancementWindow, MatchesTheCroppedWindow)
{
    static const Picture p = Gradient420();
    const auto [wx, wy] = GetParam();
    const Picture crop = p.Crop(wx.start, wy.start);
    EXPECT_EQ(Enhance(p, wx.c, wy.c), Enhance(crop, 150, 150));
}

// n = 420: c <= 150 starts at 0; 150 < c < 270 at c - 150; c >= 270 at 120.
const WindowCase kWindow420[] = {{10, 0}, {150, 0}, {151, 1}, {200, 50}, {269, 119}, {270, 120}, {300, 120},
                                 {-5, 0}, {100000, 120}};

INSTANTIATE_TEST_SUITE_P(Taviro, GetEnhancementWindow,
                         ::testing::Combine(::testing::ValuesIn(kWindow420),
                                            ::testing::Values(WindowCase{10, 0}, WindowCase{200, 50},
                                                              WindowCase{300, 120})));

TEST(GetEnhancement, WindowsOfTheGradientReallyDiffer)
{
    // Guards the window test above: on this picture a wrong window gives a different output.
    const Picture p = Gradient420();
    EXPECT_NE(Enhance(p, 10, 10), Enhance(p, 300, 10));
    EXPECT_NE(Enhance(p, 10, 10), Enhance(p, 10, 300));
    EXPECT_NE(Enhance(p, 200, 200), Enhance(p, 201, 200));
}

struct SmallCase {
    int cx, cy;
    int outX, outY;  // where the picture lands in the output
};

class SmallPicture : public ::testing::TestWithParam<SmallCase> {};

// A picture smaller than the window: only the window pixels inside it are read and written.
TEST_P(SmallPicture, WritesOnlyThePictureArea)
{
    const SmallCase c = GetParam();
    const Picture p(200, 100, 100);
    for (auto align : {Guarded::kAtStart, Guarded::kAtEnd}) {
        Guarded src(p.px, align);
        for (auto* fn : {&GetEnhancement, &GetEnhancement2}) {
            std::vector<uint8_t> out(kOutBytes, 0xA5);
            fn(src.data(), out.data(), p.w, p.h, c.cx, c.cy);
            for (int y = 0; y < kOut; ++y)
                for (int x = 0; x < kOut; ++x) {
                    const bool inside = x >= c.outX && x < c.outX + p.w && y >= c.outY && y < c.outY + p.h;
                    const uint8_t* o = OutPx(out, x, y);
                    // Hundreds stay 100 under GetEnhancement; a flat byte 1 stretches to 0 in GetEnhancement2.
                    const uint8_t want = !inside ? 0xA5 : fn == &GetEnhancement ? 100 : 0;
                    ASSERT_EQ(o[0], want) << x << "," << y;
                    ASSERT_EQ(o[1], want) << x << "," << y;
                    ASSERT_EQ(o[2], want) << x << "," << y;
                }
        }
    }
}

// 200 x 100: centre x 100 (<= 150) starts at 0; centre x 180 (> 150, >= 200 - 150) starts at -100.
INSTANTIATE_TEST_SUITE_P(Taviro, SmallPicture,
                         ::testing::Values(SmallCase{100, 50, 0, 0}, SmallCase{180, 50, 100, 0},
                                           SmallCase{180, 160, 100, 200}, SmallCase{0, 1000, 0, 200}));

TEST(TaviroEnhancement, BadCallsWriteNothing)
{
    const Picture p(kOut, kOut, 100);
    for (auto* fn : {&GetEnhancement, &GetEnhancement2}) {
        std::vector<uint8_t> out(kOutBytes, 0xA5);
        const std::vector<uint8_t> untouched = out;
        fn(nullptr, out.data(), 300, 300, 150, 150);
        fn(p.data(), out.data(), 0, 300, 150, 150);
        fn(p.data(), out.data(), 300, -1, 150, 150);
        fn(p.data(), nullptr, 300, 300, 150, 150);
        EXPECT_EQ(out, untouched);
    }
}

// --- GetEnhancement2 ---

TEST(GetEnhancement2, EqualByteOneStretchesToZero)
{
    Picture p = Picture::Random(kOut, kOut, 3);
    for (int i = 0; i < kOut * kOut; ++i)
        p.px[i * 3 + 1] = 77;
    EXPECT_EQ(Enhance2(p, 150, 150), std::vector<uint8_t>(kOutBytes, 0));
}

struct StretchPixel {
    uint8_t s0, s1;
    uint8_t out0, j;
};

// Writes the given pixels at the start of a picture whose other pixels hold byte 1 = lo or hi (half each).
Picture StretchPicture(uint8_t lo, uint8_t hi, const std::vector<StretchPixel>& pixels)
{
    Picture p(kOut, kOut);
    for (int i = 0; i < kOut * kOut; ++i) {
        p.px[i * 3 + 0] = uint8_t(i);
        p.px[i * 3 + 1] = i % 2 ? lo : hi;
        p.px[i * 3 + 2] = uint8_t(i * 13);
    }
    for (size_t i = 0; i < pixels.size(); ++i) {
        p.px[i * 3 + 0] = pixels[i].s0;
        p.px[i * 3 + 1] = pixels[i].s1;
    }
    return p;
}

void ExpectStretch(uint8_t lo, uint8_t hi, const std::vector<StretchPixel>& pixels)
{
    const Picture p = StretchPicture(lo, hi, pixels);
    const auto out = Enhance2(p, 150, 150);
    for (size_t i = 0; i < pixels.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "s0 " << int(pixels[i].s0) << " s1 " << int(pixels[i].s1));
        EXPECT_EQ(out[i * 3 + 0], pixels[i].out0);
        EXPECT_EQ(out[i * 3 + 1], pixels[i].j);
        EXPECT_EQ(out[i * 3 + 2], pixels[i].j);
    }
}

TEST(GetEnhancement2, StretchKeepsItsPrecisionRules)
{
    // hi - lo = 3: (a1 - lo) = 1 gives 84 and 2 gives 169 (the double quotient times 255 in extended
    // precision lies just below 85 and 170). Byte 0 is trunc(float(J / a1) * a0) after clamping.
    ExpectStretch(100, 103, {{50, 101, 83, 84},
                             {103, 101, 85, 84},
                             {200, 101, 85, 84},
                             {102, 102, 168, 169},
                             {103, 102, 170, 169},
                             {103, 103, 255, 255},
                             {101, 103, 250, 255},
                             {100, 100, 0, 0},
                             {0, 5, 0, 0},
                             {255, 250, 255, 255}});
}

TEST(GetEnhancement2, RatioIsRoundedToSinglePrecision)
{
    // float(255 / 7) lies below 255 / 7, so 7 x r truncates to 254; a1 = 0 gives byte 0 = 0.
    ExpectStretch(0, 7, {{7, 7, 254, 255}, {200, 0, 0, 0}, {0, 0, 0, 0}, {3, 7, 109, 255}});
}

// Window of the fixture below: bulk level 100, 400 pixels at 30, T + 1 pixels at 40 and at 200 (lo and hi),
// everything outside the window at 0. T follows the whole picture, so 400 pixels are not enough on a
// 600 x 600 picture (T = 468) but plenty on a 300 x 300 one (T = 117).
Picture ThresholdPicture(int w, int h, int x0, int y0, int t)
{
    Picture p(w, h, 0);
    int n = 0;
    for (int y = y0; y < y0 + kOut; ++y)
        for (int x = x0; x < x0 + kOut; ++x, ++n) {
            uint8_t* q = p.at(x, y);
            q[0] = 150;
            q[1] = n < 400 ? 30 : n < 400 + t + 1 ? 40 : n < 400 + 2 * (t + 1) ? 200 : 100;
            q[2] = 9;
        }
    return p;
}

struct ThresholdCase {
    int w, h, cx, cy, x0, y0, t;
    uint8_t j30, j100, out0At100;
};

class GetEnhancement2Threshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(GetEnhancement2Threshold, LevelsMustExceedTheThreshold)
{
    const ThresholdCase c = GetParam();
    const auto out = Enhance2(ThresholdPicture(c.w, c.h, c.x0, c.y0, c.t), c.cx, c.cy);
    EXPECT_EQ(OutPx(out, 0, 0)[1], c.j30);           // pixel 0 of the window holds level 30
    EXPECT_EQ(OutPx(out, 299, 299)[1], c.j100);      // the last one holds the bulk level 100
    EXPECT_EQ(OutPx(out, 299, 299)[0], c.out0At100);  // s0 150 clamped to hi 200
    EXPECT_EQ(OutPx(out, 299, 299)[2], c.j100);
    // The T + 1 pixels at 200 are hi: 255.
    EXPECT_EQ(OutPx(out, (400 + c.t + 1) % 300, (400 + c.t + 1) / 300)[1], 255);
}

// 600 x 600: lo 40, hi 200; J(100) = trunc(60 / 160 x 255) = 95, byte 0 = trunc(float(95/100) x 150) = 142.
// 300 x 300: lo 30, hi 200; 70 / 170 x 255 is 105 exactly, but the double quotient lies below 7/17, so J(100) is
// 104 and byte 0 = trunc(float(104/100) x 150) = 155.
INSTANTIATE_TEST_SUITE_P(Taviro, GetEnhancement2Threshold,
                         ::testing::Values(ThresholdCase{600, 600, 300, 300, 150, 150, 468, 0, 95, 142},
                                           ThresholdCase{600, 600, 10, 10, 0, 0, 468, 0, 95, 142},
                                           ThresholdCase{600, 600, 590, 200, 300, 50, 468, 0, 95, 142},
                                           ThresholdCase{300, 300, 150, 150, 0, 0, 117, 0, 104, 155}));

TEST(GetEnhancement2, ExactlyThresholdPixelsDoNotCount)
{
    // T = 117 on 300 x 300: 117 pixels at 10 and at 250 are ignored, 118 at 20 and at 200 make lo and hi.
    Picture p(kOut, kOut, 100);
    int n = 0;
    auto put = [&](int count, uint8_t level) {
        for (int i = 0; i < count; ++i, ++n)
            p.px[n * 3 + 1] = level;
    };
    put(117, 10);
    put(118, 20);
    put(118, 200);
    put(117, 250);
    const auto out = Enhance2(p, 150, 150);
    EXPECT_EQ(out[0 * 3 + 1], 0);            // 10 clamps to lo
    EXPECT_EQ(out[117 * 3 + 1], 0);          // lo itself
    EXPECT_EQ(out[(117 + 118) * 3 + 1], 255);  // hi
    EXPECT_EQ(out[(117 + 236) * 3 + 1], 255);  // 250 clamps to hi
    EXPECT_EQ(out[(kOutBytes - 3) + 1], 113);  // trunc(80 / 180 x 255)
}

TEST(GetEnhancement2, WindowWithoutProminentLevelIsCopied)
{
    // 1920 x 1080: T = 2700, while a 300 x 300 window of noise holds about 352 pixels per level.
    const Picture p = Picture::Random(1920, 1080, 5);
    EXPECT_EQ(Enhance2(p, 960, 540), p.Crop(810, 390).px);
    EXPECT_EQ(Enhance2(p, 0, 2000), p.Crop(0, 780).px);
}

}  // namespace

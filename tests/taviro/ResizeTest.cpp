// ResizeImg: the square's placement, sampling positions, both resamplers' exact arithmetic and bad calls.
#include "Pictures.h"
#include "TaviroDll.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace taviro_test;

namespace {

constexpr int kBilinear = TAVIRODLL_RESIZE_BILINEAR;
constexpr int kBicubic = TAVIRODLL_RESIZE_BICUBIC;

std::vector<uint8_t> Resize(const uint8_t* src, int w, int h, int cx, int cy, int zoom, int method,
                            uint8_t sentinel = 0xA5)
{
    std::vector<uint8_t> out(kOutBytes, sentinel);
    EXPECT_EQ(ResizeImg(src, out.data(), w, h, cx, cy, zoom, method), 0);
    return out;
}

std::vector<uint8_t> Resize(const Picture& p, int cx, int cy, int zoom, int method, uint8_t sentinel = 0xA5)
{
    return Resize(p.data(), p.w, p.h, cx, cy, zoom, method, sentinel);
}

// A picture whose every row is the same: output row 0 (fy = 0) then shows one row's interpolation.
Picture SameRows(int w, int h, const std::vector<std::array<uint8_t, 3>>& columns, int firstColumn)
{
    Picture p(w, h, 128);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < columns.size(); ++i)
            std::memcpy(p.at(firstColumn + int(i), y), columns[i].data(), 3);
    return p;
}

class ResizeMethod : public ::testing::TestWithParam<int> {};

TEST_P(ResizeMethod, NoMagnificationCopiesThePicture)
{
    const Picture p = Picture::Random(kOut, kOut, 1);
    for (int zoom : {3, 0, 7, -1})
        EXPECT_EQ(Resize(p, 150, 150, zoom, GetParam()), p.px) << "zoom " << zoom;
}

struct Placement {
    int w, h, cx, cy, zoom;
    int x0, y0;
};

// Output pixels that sample the source exactly (fraction 0) are copies of it: with side S, output index
// k x 300 / gcd lands on source x0 + k x S / gcd.
void ExpectExactSamples(const Picture& p, const std::vector<uint8_t>& out, int side, int x0, int y0)
{
    const int step = side == 100 ? 3 : side == 200 ? 3 : side == 300 ? 1 : 0;
    const int adv = side == 100 ? 1 : side == 200 ? 2 : side == 300 ? 1 : 0;
    ASSERT_GT(step, 0);
    for (int r = 0, sy = y0; r < kOut; r += step, sy += adv)
        for (int c = 0, sx = x0; c < kOut; c += step, sx += adv)
            for (int b = 0; b < 3; ++b)
                ASSERT_EQ(OutPx(out, c, r)[b], p.at(sx, sy)[b]) << "output " << c << "," << r;
}

TEST_P(ResizeMethod, SquareIsCentredAndKeptInsideThePicture)
{
    const Placement cases[] = {
        {300, 300, 150, 150, 1, 100, 100},  // output column c samples 100 + c / 3
        {300, 300, 150, 150, 2, 50, 50},
        {640, 480, 320, 240, 1, 270, 190},
        {640, 480, 10, 470, 1, 0, 380},     // near the left and bottom edges
        {640, 480, 630, 5, 2, 440, 0},      // near the right and top edges
        {640, 480, 99, 100, 2, 0, 0},
        {640, 480, -50, 10000, 3, 0, 180},
        {640, 480, 491, 331, 3, 340, 180},
    };
    const Picture p = Picture::Random(640, 480, 2);
    for (const Placement& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " centre " << c.cx << "," << c.cy);
        const Picture pic = c.w == 640 ? p : p.Crop(0, 0);
        const int side = c.zoom == 1 ? 100 : c.zoom == 2 ? 200 : 300;
        ExpectExactSamples(pic, Resize(pic, c.cx, c.cy, c.zoom, GetParam()), side, c.x0, c.y0);
    }
}

TEST_P(ResizeMethod, NeverReadsRightOfOrBelowTheSquare)
{
    // Zoom 1 at (150, 150) uses 100..199; whatever lies from column or row 200 on must not matter.
    Picture a = Picture::Random(kOut, kOut, 3);
    Picture b = a;
    for (int y = 0; y < kOut; ++y)
        for (int x = 0; x < kOut; ++x)
            if (x >= 200 || y >= 200)
                for (int k = 0; k < 3; ++k)
                    b.at(x, y)[k] = uint8_t(~a.at(x, y)[k]);
    EXPECT_EQ(Resize(a, 150, 150, 1, GetParam()), Resize(b, 150, 150, 1, GetParam()));
}

TEST_P(ResizeMethod, WritesEveryOutputByte)
{
    const Picture p = Picture::Random(640, 480, 4);
    for (int zoom : {1, 2, 3})
        EXPECT_EQ(Resize(p, 200, 300, zoom, GetParam(), 0x00), Resize(p, 200, 300, zoom, GetParam(), 0xFF));
}

struct SmallCase {
    int w, h, cx, cy, zoom;
    int side, x0, y0;
};

// Pictures smaller than the square (small videos): the side shrinks to the picture, the output stays full.
TEST_P(ResizeMethod, SmallPictureShrinksTheSquare)
{
    const SmallCase cases[] = {
        {120, 90, 60, 45, 3, 90, 15, 0},   // side 90: output column 10k samples x0 + 3k
        {120, 90, 0, 0, 1, 90, 0, 0},
        {120, 90, 119, 89, 2, 90, 30, 0},
        {150, 250, 75, 240, 2, 150, 0, 100},  // side 150: output column 2k samples x0 + k
        {40, 40, 20, 20, 3, 40, 0, 0},        // side 40: output column 15k samples x0 + 2k
        {1, 1, 0, 0, 1, 1, 0, 0},
    };
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " zoom " << c.zoom);
        const Picture p = Picture::Random(c.w, c.h, uint32_t(c.w * 1000 + c.h));
        for (auto align : {Guarded::kAtStart, Guarded::kAtEnd}) {
            Guarded src(p.px, align);
            const auto out = Resize(src.data(), c.w, c.h, c.cx, c.cy, c.zoom, GetParam(), 0x00);
            EXPECT_EQ(out, Resize(src.data(), c.w, c.h, c.cx, c.cy, c.zoom, GetParam(), 0xFF));
            int step = 0, adv = 0;
            for (int s = 1; s <= kOut && !step; ++s)
                if ((s * c.side) % kOut == 0) {
                    step = s;
                    adv = s * c.side / kOut;
                }
            for (int r = 0, sy = c.y0; r < kOut; r += step, sy += adv)
                for (int col = 0, sx = c.x0; col < kOut; col += step, sx += adv)
                    for (int b = 0; b < 3; ++b)
                        ASSERT_EQ(OutPx(out, col, r)[b], p.at(sx, sy)[b]) << "output " << col << "," << r;
        }
    }
}

TEST_P(ResizeMethod, UnsupportedMethodAndBadCallsWriteNothing)
{
    const Picture p = Picture::Random(kOut, kOut, 5);
    const std::vector<uint8_t> untouched(kOutBytes, 0xA5);
    for (int method : {0, 1, 4, -2})
        EXPECT_EQ(Resize(p, 150, 150, 1, method), untouched) << "method " << method;
    const int m = GetParam();
    EXPECT_EQ(Resize(nullptr, 300, 300, 150, 150, 1, m), untouched);
    EXPECT_EQ(Resize(p.data(), 0, 300, 150, 150, 1, m), untouched);
    EXPECT_EQ(Resize(p.data(), 300, -7, 150, 150, 1, m), untouched);
    EXPECT_EQ(ResizeImg(p.data(), nullptr, 300, 300, 150, 150, 1, m), 0);
}

INSTANTIATE_TEST_SUITE_P(Taviro, ResizeMethod, ::testing::Values(kBilinear, kBicubic),
                         [](const auto& info) { return info.param == kBilinear ? "Bilinear" : "Bicubic"; });

TEST(ResizeBilinear, TwoHundredSquareMixesThirds)
{
    // S = 200 at (150, 150): x0 = 50. Column 1 samples 50.666..., column 3 samples 52 exactly.
    // Byte 0: 0 and 255 mix to 169.99999999999943 (fx = 0.66666666666666430 after adding x0) -> 169.
    // Byte 1: 31 / 3 + 2 x 90 / 3 = 70.33 -> 70. Byte 2: 255 / 3 -> 85.0000000000006 -> 85.
    const Picture p = SameRows(kOut, kOut, {{0, 31, 255}, {255, 90, 0}, {17, 18, 19}}, 50);
    const auto out = Resize(p, 150, 150, 2, kBilinear);
    EXPECT_EQ(OutPx(out, 1, 0)[0], 169);
    EXPECT_EQ(OutPx(out, 1, 0)[1], 70);
    EXPECT_EQ(OutPx(out, 1, 0)[2], 85);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(OutPx(out, 3, 0)[b], p.at(52, 0)[b]);
}

TEST(ResizeBilinear, SummationOrderDecidesTheLastBit)
{
    // Zoom 1 at (150, 150): output (1, 1), (2, 1) and (1, 2) all interpolate source 100..101 x 100..101 with
    // fractions 0.3333333333333286 / 0.6666666666666714. Summed as
    // ((p10 w10 + p00 w00) + p01 w01) + p11 w11, these neighbourhoods land just below or exactly on an
    // integer, where any other order (or multiplying the samples before forming the weights) lands on the
    // other side: 193.99999999999997 (not 194.0), 140.0 (not 139.99999999999997), 133.0 (not 132.999...).
    Picture p = Picture::Random(kOut, kOut, 8);
    const uint8_t n[3][4] = {{208, 184, 150, 246}, {102, 51, 110, 251}, {202, 118, 66, 159}};  // p00 p10 p01 p11
    for (int b = 0; b < 3; ++b) {
        p.at(100, 100)[b] = n[b][0];
        p.at(101, 100)[b] = n[b][1];
        p.at(100, 101)[b] = n[b][2];
        p.at(101, 101)[b] = n[b][3];
    }
    const auto out = Resize(p, 150, 150, 1, kBilinear);
    EXPECT_EQ(OutPx(out, 1, 1)[0], 193);
    EXPECT_EQ(OutPx(out, 1, 2)[1], 133);
    EXPECT_EQ(OutPx(out, 2, 1)[2], 140);
}

TEST(ResizeBicubic, InterpolatesRowsFirstThenTheirResults)
{
    // Zoom 1 at (150, 150), output (1, 2): fx = 0.3333333333333286, fy = 0.6666666666666714 over source rows
    // and columns 99..102. Rows first gives 145.0; columns first would give 144.99999999999997.
    Picture p = Picture::Random(kOut, kOut, 9);
    const uint8_t g[4][4] = {{251, 108, 109, 160}, {220, 153, 13, 42}, {233, 115, 242, 237}, {101, 18, 52, 147}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.at(99 + x, 99 + y)[0] = g[y][x];
    EXPECT_EQ(OutPx(Resize(p, 150, 150, 1, kBicubic), 1, 2)[0], 145);
}

TEST(ResizeBicubic, OvershootIsClampedAndReadsLeftOfTheSquare)
{
    // Zoom 1 at (150, 150): x0 = 100; column 1 samples 100 + 1/3 with neighbours 99..102, column 2 100 + 2/3.
    // Byte 0 0,255,255,255 overshoots (292.8 and 273.9) -> 255; byte 1 255,0,0,0 undershoots (-37.8, -18.9)
    // -> 0; byte 2 10,20,40,80 gives 25.19 and 28.15.
    const Picture p = SameRows(kOut, kOut, {{0, 255, 10}, {255, 0, 20}, {255, 0, 40}, {255, 0, 80}}, 99);
    const auto out = Resize(p, 150, 150, 1, kBicubic);
    EXPECT_EQ(OutPx(out, 1, 0)[0], 255);
    EXPECT_EQ(OutPx(out, 1, 0)[1], 0);
    EXPECT_EQ(OutPx(out, 1, 0)[2], 25);
    EXPECT_EQ(OutPx(out, 2, 0)[0], 255);
    EXPECT_EQ(OutPx(out, 2, 0)[1], 0);
    EXPECT_EQ(OutPx(out, 2, 0)[2], 28);
    // Column 99 (left of the square) is one of the four neighbours.
    Picture q = p;
    for (int y = 0; y < kOut; ++y)
        q.at(99, y)[2] = 200;
    EXPECT_NE(OutPx(Resize(q, 150, 150, 1, kBicubic), 1, 0)[2], 25);
}

TEST(TaviroThreads, ConcurrentCallsMatchSerialOnes)
{
    // No shared state: four threads working on their own buffers get what one thread gets.
    constexpr int kThreads = 4;
    std::vector<Picture> pics;
    std::vector<std::vector<uint8_t>> want(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        pics.push_back(Picture::Random(640, 480, uint32_t(40 + t)));
        std::vector<uint8_t> a(kOutBytes), b(kOutBytes), c(kOutBytes);
        ResizeImg(pics[t].data(), a.data(), 640, 480, 100 * t, 90 * t, t % 3 + 1, t % 2 ? kBicubic : kBilinear);
        GetEnhancement(pics[t].data(), b.data(), 640, 480, 100 * t, 90 * t);
        GetEnhancement2(pics[t].data(), c.data(), 640, 480, 100 * t, 90 * t);
        want[t] = a;
        want[t].insert(want[t].end(), b.begin(), b.end());
        want[t].insert(want[t].end(), c.begin(), c.end());
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> got(3 * kOutBytes);
            for (int round = 0; round < 10; ++round) {
                ResizeImg(pics[t].data(), got.data(), 640, 480, 100 * t, 90 * t, t % 3 + 1,
                          t % 2 ? kBicubic : kBilinear);
                GetEnhancement(pics[t].data(), got.data() + kOutBytes, 640, 480, 100 * t, 90 * t);
                GetEnhancement2(pics[t].data(), got.data() + 2 * kOutBytes, 640, 480, 100 * t, 90 * t);
                mismatches[t] += got != want[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace

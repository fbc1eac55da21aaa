/*
 * Results must match the magnifier's established look bit for bit, so the arithmetic below keeps its exact
 * order and precision: build without floating-point contraction and without fast-math.
 *
 * The library links against nothing: no libc calls, no allocation, everything lives on the stack.
 */
#include "TaviroDll.h"

#include <stddef.h>

enum { kSide = TAVIRODLL_OUT_SIDE, kHalf = TAVIRODLL_OUT_SIDE / 2, kOutRow = TAVIRODLL_OUT_SIDE * 3 };

/* The part of one axis of the 300-pixel window that lies inside the picture. */
typedef struct {
    long long start; /* window start in source coordinates (may be negative on a small picture) */
    long long from;  /* first source index inside the picture */
    long long to;    /* one past the last */
} Span;

static Span WindowSpan(int c, int n)
{
    Span s;
    if (c <= kHalf)
        s.start = 0;
    else if ((long long)c < (long long)n - kHalf)
        s.start = (long long)c - kHalf;
    else
        s.start = (long long)n - kSide;
    s.from = s.start < 0 ? 0 : s.start;
    s.to = s.start + kSide < n ? s.start + kSide : n;
    return s;
}

static int BadCall(const unsigned char* src, const unsigned char* dst, int width, int height)
{
    return src == NULL || dst == NULL || width < 1 || height < 1;
}

static const unsigned char* SrcRow(const unsigned char* src, int width, long long y)
{
    return src + (size_t)y * (size_t)width * 3u;
}

/* Byte-1 histogram over the window pixels inside the picture. */
static void Histogram(const unsigned char* src, int width, Span sx, Span sy, int hist[256])
{
    for (int i = 0; i < 256; ++i)
        hist[i] = 0;
    for (long long y = sy.from; y < sy.to; ++y) {
        const unsigned char* p = SrcRow(src, width, y) + (size_t)sx.from * 3u;
        for (long long x = sx.from; x < sx.to; ++x, p += 3)
            ++hist[p[1]];
    }
}

void GetEnhancement(const unsigned char* src, unsigned char* dst, int width, int height, int centerX,
                    int centerY)
{
    if (BadCall(src, dst, width, height))
        return;
    const Span sx = WindowSpan(centerX, width);
    const Span sy = WindowSpan(centerY, height);

    int hist[256];
    Histogram(src, width, sx, sy, hist);

    /* Low point: 20 % of the window below it; level 255 never takes part. */
    int low = -1;
    int total = 0;
    for (int i = 0; i < 255; ++i) {
        total += hist[i];
        if (total > 18000) {
            low = i;
            break;
        }
    }
    /* High point: the brightest level holding more than 2 % of the window on its own. */
    int high = 0;
    for (int i = 255; i >= 0; --i) {
        if (hist[i] > 1800) {
            high = i;
            break;
        }
    }
    if (low > 16)
        low = (3 * low + 16) >> 2;
    if (high < 240)
        high = (3 * high + 240) >> 2;
    /* 1/8 measured, 7/8 the fixed range 16..240: L in 13..38, H in 217..241. */
    const int lo = (low + 112) >> 3;
    const int hi = (high + 1680) >> 3;

    unsigned char curve[256];
    for (int j = 0; j < lo; ++j)
        curve[j] = (unsigned char)(16 * j / lo);
    for (int j = lo; j < hi; ++j)
        curve[j] = (unsigned char)(16 + 224 * (j - lo) / (hi - lo));
    int top = curve[hi - 1] + 1;
    if (top > 255)
        top = 255;
    for (int j = hi; j < 256; ++j)
        curve[j] = (unsigned char)top;

    for (long long y = sy.from; y < sy.to; ++y) {
        const unsigned char* p = SrcRow(src, width, y) + (size_t)sx.from * 3u;
        unsigned char* q = dst + (size_t)(y - sy.start) * kOutRow + (size_t)(sx.from - sx.start) * 3u;
        for (long long x = sx.from; x < sx.to; ++x, p += 3, q += 3) {
            const unsigned char g = curve[p[1]];
            q[0] = curve[p[0]];
            q[1] = g;
            q[2] = g;
        }
    }
}

void GetEnhancement2(const unsigned char* src, unsigned char* dst, int width, int height, int centerX,
                     int centerY)
{
    if (BadCall(src, dst, width, height))
        return;
    const Span sx = WindowSpan(centerX, width);
    const Span sy = WindowSpan(centerY, height);

    int hist[256];
    Histogram(src, width, sx, sy, hist);

    /* The threshold follows the whole picture's size, not the window's. */
    const long long threshold = ((long long)width * (long long)height / 256) / 3;
    int lo = 300;
    int hi = 0;
    for (int i = 0; i < 256; ++i) {
        if (hist[i] > threshold) {
            if (lo == 300)
                lo = i;
            hi = i;
        }
    }

    if (lo > hi) {
        /* No level stands out (a window much smaller than its picture): there is nothing to stretch
           between, so the window goes out as it came in. */
        for (long long y = sy.from; y < sy.to; ++y) {
            const unsigned char* p = SrcRow(src, width, y) + (size_t)sx.from * 3u;
            unsigned char* q = dst + (size_t)(y - sy.start) * kOutRow + (size_t)(sx.from - sx.start) * 3u;
            for (long long x = sx.from; x < sx.to; ++x, p += 3, q += 3) {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
        }
        return;
    }

    /* J and r depend on the clamped byte 1 alone: one table entry per level between lo and hi.
       hi - lo is rounded to single precision, the quotient to double, the product with 255 is formed in
       extended precision (1/3 gives 84, not 85); r = J / a1 is rounded to single precision. */
    unsigned char levelJ[256];
    float levelR[256];
    const float range = (float)(hi - lo);
    for (int a1 = lo; a1 <= hi; ++a1) {
        int j = 0;
        if (hi != lo) {
            const double quotient = (double)(a1 - lo) / (double)range;
            j = (int)((long double)quotient * 255.0L) & 0xff;
        }
        levelJ[a1] = (unsigned char)j;
        levelR[a1] = a1 == 0 ? 0.0f : (float)((long double)j / (long double)a1);
    }

    for (long long y = sy.from; y < sy.to; ++y) {
        const unsigned char* p = SrcRow(src, width, y) + (size_t)sx.from * 3u;
        unsigned char* q = dst + (size_t)(y - sy.start) * kOutRow + (size_t)(sx.from - sx.start) * 3u;
        for (long long x = sx.from; x < sx.to; ++x, p += 3, q += 3) {
            int a0 = p[0];
            int a1 = p[1];
            if (a0 >= hi)
                a0 = hi;
            if (a0 <= lo)
                a0 = lo;
            if (a1 >= hi)
                a1 = hi;
            if (a1 <= lo)
                a1 = lo;
            const unsigned char j = levelJ[a1];
            /* r holds 24 bits and a0 8, so the product is exact in double as in extended precision. */
            const int b0 = a1 == 0 ? 0 : (int)((double)levelR[a1] * (double)a0) & 0xff;
            q[0] = (unsigned char)b0;
            q[1] = j;
            q[2] = j;
        }
    }
}

/* Source positions of the 300 output rows or columns along one axis of the square [origin, origin + side). */
typedef struct {
    int i[kSide];
    double f[kSide];
} Positions;

static void SamplePositions(int side, long long origin, Positions* pos)
{
    for (int k = 0; k < kSide; ++k) {
        const double s = (double)(k * side) / 300.0 + (double)origin;
        const int i = (int)s;
        pos->i[k] = i;
        pos->f[k] = s - (double)i;
    }
}

static long long SquareOrigin(int center, int side, int n)
{
    long long o = (long long)center - side / 2;
    if (o < 0)
        o = 0;
    else if (o > (long long)n - side)
        o = (long long)n - side;
    return o;
}

static unsigned char ToByte(double v)
{
    if (v < 0.0)
        v = 0.0;
    else if (v > 255.0)
        v = 255.0;
    return (unsigned char)(int)v;
}

static void Bilinear(const unsigned char* src, unsigned char* dst, int width, int side, long long x0,
                     long long y0, const Positions* px, const Positions* py)
{
    const int lastX = (int)(x0 + side - 1);
    const int lastY = (int)(y0 + side - 1);
    /* Per call: byte values as doubles, and per column the two neighbours' byte offsets and weights. */
    double level[256];
    for (int i = 0; i < 256; ++i)
        level[i] = (double)i;
    size_t off0[kSide];
    size_t off1[kSide];
    double gx[kSide]; /* 1 - fx */
    for (int c = 0; c < kSide; ++c) {
        const int ix = px->i[c];
        off0[c] = (size_t)ix * 3u;
        off1[c] = (size_t)(ix + 1 > lastX ? lastX : ix + 1) * 3u;
        gx[c] = 1.0 - px->f[c];
    }
    for (int r = 0; r < kSide; ++r) {
        const int iy = py->i[r];
        const int iy1 = iy + 1 > lastY ? lastY : iy + 1;
        const double fy = py->f[r];
        const double gy = 1.0 - fy;
        const unsigned char* row0 = SrcRow(src, width, iy);
        const unsigned char* row1 = SrcRow(src, width, iy1);
        unsigned char* q = dst + (size_t)r * kOutRow;
        for (int c = 0; c < kSide; ++c, q += 3) {
            const double fx = px->f[c];
            const double w00 = gx[c] * gy;
            const double w10 = gy * fx;
            const double w01 = gx[c] * fy;
            const double w11 = fx * fy;
            const unsigned char* p00 = row0 + off0[c];
            const unsigned char* p10 = row0 + off1[c];
            const unsigned char* p01 = row1 + off0[c];
            const unsigned char* p11 = row1 + off1[c];
            for (int b = 0; b < 3; ++b) {
                const double v = ((level[p10[b]] * w10 + level[p00[b]] * w00) + level[p01[b]] * w01) +
                                 level[p11[b]] * w11;
                q[b] = ToByte(v);
            }
        }
    }
}

/* Cubic convolution with a = -1. */
static double Cubic(double p0, double p1, double p2, double p3, double t)
{
    return (((-p0 + p1 - p2 + p3) * t + (2.0 * p0 - 2.0 * p1 + p2 - p3)) * t + (p2 - p0)) * t + p1;
}

/* One source row interpolated at every output column: the four rows an output row needs overlap with
   the next output row's, so each source row is interpolated once per call. Same values as interpolating
   per output pixel. */
typedef struct {
    long long row; /* source row held, -1 for none */
    double v[kSide * 3];
} CubicRow;

static void Bicubic(const unsigned char* src, unsigned char* dst, int width, int side, long long x0,
                    long long y0, const Positions* px, const Positions* py)
{
    const int lastX = (int)(x0 + side - 1);
    const int lastY = (int)(y0 + side - 1);
    double level[256];
    for (int i = 0; i < 256; ++i)
        level[i] = (double)i;
    size_t xs[4][kSide];
    for (int c = 0; c < kSide; ++c) {
        const int ix = px->i[c];
        xs[0][c] = (size_t)(ix - 1 < 0 ? 0 : ix - 1) * 3u;
        xs[1][c] = (size_t)ix * 3u;
        xs[2][c] = (size_t)(ix + 1 > lastX ? lastX : ix + 1) * 3u;
        xs[3][c] = (size_t)(ix + 2 > lastX ? lastX : ix + 2) * 3u;
    }
    CubicRow cache[4];
    for (int k = 0; k < 4; ++k)
        cache[k].row = -1;

    for (int r = 0; r < kSide; ++r) {
        const int iy = py->i[r];
        const long long ys[4] = {iy - 1 < 0 ? 0 : iy - 1, iy, iy + 1 > lastY ? lastY : iy + 1,
                                 iy + 2 > lastY ? lastY : iy + 2};
        const double* rows[4];
        for (int k = 0; k < 4; ++k) {
            int slot = -1;
            for (int s = 0; s < 4 && slot < 0; ++s)
                if (cache[s].row == ys[k])
                    slot = s;
            if (slot < 0) {
                /* Reuse a slot this output row does not need; one always exists. */
                for (int s = 0; s < 4 && slot < 0; ++s)
                    if (cache[s].row != ys[0] && cache[s].row != ys[1] && cache[s].row != ys[2] &&
                        cache[s].row != ys[3])
                        slot = s;
                CubicRow* cr = &cache[slot];
                cr->row = ys[k];
                const unsigned char* line = SrcRow(src, width, ys[k]);
                for (int c = 0; c < kSide; ++c) {
                    const double fx = px->f[c];
                    const unsigned char* p0 = line + xs[0][c];
                    const unsigned char* p1 = line + xs[1][c];
                    const unsigned char* p2 = line + xs[2][c];
                    const unsigned char* p3 = line + xs[3][c];
                    for (int b = 0; b < 3; ++b)
                        cr->v[c * 3 + b] = Cubic(level[p0[b]], level[p1[b]], level[p2[b]], level[p3[b]], fx);
                }
            }
            rows[k] = cache[slot].v;
        }
        const double fy = py->f[r];
        unsigned char* q = dst + (size_t)r * kOutRow;
        for (int i = 0; i < kOutRow; ++i)
            q[i] = ToByte(Cubic(rows[0][i], rows[1][i], rows[2][i], rows[3][i], fy));
    }
}

int ResizeImg(const unsigned char* src, unsigned char* dst, int width, int height, int centerX, int centerY,
              int zoom, int method)
{
    if (BadCall(src, dst, width, height))
        return 0;
    if (method != TAVIRODLL_RESIZE_BILINEAR && method != TAVIRODLL_RESIZE_BICUBIC)
        return 0;

    int side = zoom == 1 ? 100 : zoom == 2 ? 200 : 300;
    /* A small grab (a small video) gets a smaller square rather than reads outside the picture. */
    if (side > width)
        side = width;
    if (side > height)
        side = height;
    const long long x0 = SquareOrigin(centerX, side, width);
    const long long y0 = SquareOrigin(centerY, side, height);

    Positions px;
    Positions py;
    SamplePositions(side, x0, &px);
    SamplePositions(side, y0, &py);

    if (method == TAVIRODLL_RESIZE_BILINEAR)
        Bilinear(src, dst, width, side, x0, y0, &px, &py);
    else
        Bicubic(src, dst, width, side, x0, y0, &px, &py);
    return 0;
}

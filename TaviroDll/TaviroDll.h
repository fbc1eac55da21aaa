/*
 * TaviroDll: low-light enhancement and zoom for the viewer's magnifier.
 *
 * Pictures are packed 3-byte pixels (the viewer passes blue, green, red), rows of exactly 3 x width bytes,
 * top row first. Every output is 300 x 300 pixels (900 bytes per row, 270000 bytes).
 *
 * The library keeps no state, allocates nothing and touches only the buffers it is given, so every function
 * may be called from any thread. A call with a null buffer or a width or height below 1 writes nothing.
 */
#ifndef TAVIRODLL_TAVIRODLL_H
#define TAVIRODLL_TAVIRODLL_H

#if defined(TAVIRODLL_BUILDING)
#define TAVIRODLL_API __attribute__((visibility("default")))
#else
#define TAVIRODLL_API
#endif

#define TAVIRODLL_OUT_SIDE 300
#define TAVIRODLL_OUT_BYTES (TAVIRODLL_OUT_SIDE * TAVIRODLL_OUT_SIDE * 3)

/* ResizeImg methods; any other value leaves the output untouched. */
#define TAVIRODLL_RESIZE_BILINEAR 2
#define TAVIRODLL_RESIZE_BICUBIC 3

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Brightens the 300 x 300 window of src around (centerX, centerY) with a tone curve built from the
 * histogram of byte 1, into dst. Bytes 0 and 1 go through the curve; byte 2 repeats the new byte 1.
 * Window pixels outside a picture smaller than 300 x 300 are not written.
 */
TAVIRODLL_API void GetEnhancement(const unsigned char* src, unsigned char* dst, int width, int height,
                                  int centerX, int centerY);

/*
 * Zooms the square of side 100 (zoom 1), 200 (zoom 2) or 300 (any other zoom) centred on
 * (centerX, centerY) to 300 x 300 in dst, bilinear (method 2) or bicubic (method 3). The square is kept
 * inside the picture; on a picture narrower or lower than the square its side shrinks to fit.
 * Always returns 0.
 */
TAVIRODLL_API int ResizeImg(const unsigned char* src, unsigned char* dst, int width, int height, int centerX,
                            int centerY, int zoom, int method);

/*
 * Linear stretch of byte 1 between the lowest and highest well-populated levels of the window; byte 0
 * keeps its ratio to byte 1, byte 2 repeats the new byte 1. A window without any well-populated level
 * is copied unchanged.
 */
TAVIRODLL_API void GetEnhancement2(const unsigned char* src, unsigned char* dst, int width, int height,
                                   int centerX, int centerY);

#ifdef __cplusplus
}
#endif

#endif

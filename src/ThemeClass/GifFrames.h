// Splits a GIF into standalone one-image GIFs (header, global colour table, the image's own blocks
// with its graphic control extension, trailer), with each frame's place, delay and disposal.
// Every length is checked against the data; a frame count and a total size bound the work.
#pragma once

#include <QByteArray>
#include <vector>

struct GifFrameData {
  QByteArray gif;  // a complete GIF holding this image only
  int left = 0, top = 0, width = 0, height = 0;
  int delay = 0;     // hundredths of a second
  int disposal = 0;  // 0..7
};

struct GifInfo {
  int width = 0, height = 0;  // logical screen
  int imageCount = 0;         // images seen (also beyond the frame limit)
  std::vector<GifFrameData> frames;
};

bool IsGifData(const QByteArray& data);
// False when the data is not a GIF or its header is cut short. Frames past maxFrames are counted
// but not kept.
bool SplitGif(const QByteArray& data, GifInfo& info, size_t maxFrames = 1000);

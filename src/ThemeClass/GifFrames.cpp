#include "ThemeClass/GifFrames.h"

#include <cstdint>

namespace {

uint16_t Le16(const QByteArray& d, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | (static_cast<uint8_t>(d[at + 1]) << 8));
}

// Skips data sub-blocks starting at `at`; returns the offset after the terminator, or -1 when cut.
qsizetype SkipSubBlocks(const QByteArray& d, qsizetype at) {
  const qsizetype n = d.size();
  while (at < n) {
    const int len = static_cast<uint8_t>(d[at]);
    at += 1;
    if (len == 0) return at;
    at += len;
  }
  return -1;
}

}  // namespace

bool IsGifData(const QByteArray& data) { return data.size() >= 3 && data.startsWith("GIF"); }

bool SplitGif(const QByteArray& d, GifInfo& info, size_t maxFrames) {
  info = GifInfo();
  if (!IsGifData(d) || d.size() < 13) return false;
  info.width = Le16(d, 6);
  info.height = Le16(d, 8);
  const uint8_t packed = static_cast<uint8_t>(d[10]);
  qsizetype at = 13;
  if (packed & 0x80) at += 3 * (qsizetype(1) << ((packed & 7) + 1));
  if (at > d.size()) return false;
  const QByteArray head = d.left(at);  // header, screen descriptor, global colour table

  QByteArray gce;  // the graphic control extension that belongs to the next image
  const qsizetype n = d.size();
  while (at < n) {
    const uint8_t tag = static_cast<uint8_t>(d[at]);
    if (tag == 0x3B) break;  // trailer
    if (tag == 0x21) {
      if (at + 2 > n) break;
      const uint8_t label = static_cast<uint8_t>(d[at + 1]);
      const qsizetype end = SkipSubBlocks(d, at + 2);
      if (end < 0) break;
      if (label == 0xF9 && end - at >= 8 && static_cast<uint8_t>(d[at + 2]) >= 4) gce = d.mid(at, end - at);
      at = end;
      continue;
    }
    if (tag != 0x2C) break;  // unknown block: the rest cannot be trusted
    if (at + 10 > n) break;
    const qsizetype start = at;
    GifFrameData f;
    f.left = Le16(d, at + 1);
    f.top = Le16(d, at + 3);
    f.width = Le16(d, at + 5);
    f.height = Le16(d, at + 7);
    const uint8_t ipacked = static_cast<uint8_t>(d[at + 9]);
    at += 10;
    if (ipacked & 0x80) at += 3 * (qsizetype(1) << ((ipacked & 7) + 1));
    at += 1;  // LZW minimum code size
    if (at > n) break;
    const qsizetype end = SkipSubBlocks(d, at);
    if (end < 0) break;  // image data cut short: not a frame
    at = end;
    ++info.imageCount;
    if (info.frames.size() >= maxFrames) {
      gce.clear();
      continue;
    }
    if (!gce.isEmpty()) {
      f.delay = Le16(gce, 4);
      f.disposal = (static_cast<uint8_t>(gce[3]) >> 2) & 7;
    }
    // A standalone GIF of this image alone: the screen is the image, placed at 0,0.
    QByteArray one = head;
    one[6] = static_cast<char>(f.width & 0xFF);
    one[7] = static_cast<char>(f.width >> 8);
    one[8] = static_cast<char>(f.height & 0xFF);
    one[9] = static_cast<char>(f.height >> 8);
    one += gce;
    QByteArray image = d.mid(start, end - start);
    image[1] = image[2] = image[3] = image[4] = 0;
    one += image;
    one += char(0x3B);
    f.gif = std::move(one);
    info.frames.push_back(std::move(f));
    gce.clear();
  }
  return true;
}

/*
 * Builds a complete GIF89a file in memory. It writes a global colour table padded to a power of
 * two, a looping extension when there are several frames, and then a graphic control extension and
 * an image block per frame. Pixels map to the nearest palette entry, and the pixel data is LZW
 * that only ever uses 9-bit codes, trading size for a very simple encoder.
 */
#include "ThemeClass/GifWriter.h"

#include <cstdint>

namespace {

void Put16(QByteArray& out, int v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}

// Uses squared RGB distance and ignores alpha; on a tie the lower index wins.
int Nearest(const std::vector<QRgb>& pal, QRgb c) {
  int best = 0;
  long bestD = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    const long dr = qRed(pal[i]) - qRed(c), dg = qGreen(pal[i]) - qGreen(c), db = qBlue(pal[i]) - qBlue(c);
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// LZW data that never grows past 9-bit codes: a clear code before the table would widen.
QByteArray LzwUncompressed(const std::vector<uint8_t>& indices) {
  const int minCode = 8;
  const int clear = 1 << minCode, stop = clear + 1;
  QByteArray bytes;
  uint32_t acc = 0;
  int bits = 0;
  auto putCode = [&](int code) {
    // Codes are packed least significant bit first, and whole bytes are emitted as soon as 8 bits
    // are ready.
    acc |= static_cast<uint32_t>(code) << bits;
    bits += 9;
    while (bits >= 8) {
      bytes.append(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  int sinceClear = 0;
  putCode(clear);
  for (uint8_t v : indices) {
    if (sinceClear == 250) {  // the decoder's table would reach 512 entries next
      putCode(clear);
      sinceClear = 0;
    }
    putCode(v);
    ++sinceClear;
  }
  putCode(stop);
  // Flushes the final partial byte.
  if (bits > 0) bytes.append(char(acc & 0xFF));
  QByteArray out;
  out.append(char(minCode));
  // Splits the stream into length-prefixed sub-blocks of at most 255 bytes, followed by the zero
  // terminator.
  for (qsizetype i = 0; i < bytes.size(); i += 255) {
    const qsizetype n = std::min<qsizetype>(255, bytes.size() - i);
    out.append(char(n));
    out.append(bytes.mid(i, n));
  }
  out.append(char(0));
  return out;
}

}  // namespace

QByteArray WriteGif(int width, int height, const std::vector<QRgb>& paletteIn, const std::vector<GifWriterFrame>& frames,
                    bool loop) {
  std::vector<QRgb> pal = paletteIn;
  if (pal.empty()) pal.push_back(qRgb(0, 0, 0));
  // Entries past 256 are dropped, and an empty palette became one black entry just above.
  if (pal.size() > 256) pal.resize(256);
  // Smallest power of two that holds the palette, with a minimum of 2: three colours give bitsPer
  // 2 and a 4-entry table.
  int bitsPer = 1;
  while ((1 << bitsPer) < static_cast<int>(pal.size())) ++bitsPer;
  const int tableSize = 1 << bitsPer;
  QByteArray out("GIF89a");
  Put16(out, width);
  Put16(out, height);
  // The global-table flag, colour resolution and table size fields all encode bitsPer-1.
  out.append(char(0x80 | ((bitsPer - 1) << 4) | (bitsPer - 1)));
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < tableSize; ++i) {
    const QRgb c = i < static_cast<int>(pal.size()) ? pal[static_cast<size_t>(i)] : qRgb(0, 0, 0);
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  // Loop count 0 means repeat forever; a single frame gets no loop block.
  if (loop && frames.size() > 1) {
    out.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
    Put16(out, 0);
    out.append(char(0));
  }
  for (const GifWriterFrame& f : frames) {
    // Each frame's size comes from its image rather than from width and height, and left and top
    // place it on the screen.
    const QImage img = f.image.convertToFormat(QImage::Format_ARGB32);
    out.append(char(0x21));
    out.append(char(0xF9));
    out.append(char(4));
    out.append(char(((f.disposal & 7) << 2) | (f.transparentIndex >= 0 ? 1 : 0)));
    Put16(out, f.delay);
    out.append(char(f.transparentIndex >= 0 ? f.transparentIndex : 0));
    out.append(char(0));
    out.append(char(0x2C));
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, img.width());
    Put16(out, img.height());
    out.append(char(0));
    std::vector<uint8_t> idx;
    idx.reserve(static_cast<size_t>(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        // Pixels under half alpha take the transparent index when one is set; all others take the
        // nearest palette colour.
        idx.push_back(static_cast<uint8_t>(qAlpha(c) < 128 && f.transparentIndex >= 0 ? f.transparentIndex
                                                                                       : Nearest(pal, c)));
      }
    out.append(LzwUncompressed(idx));
  }
  out.append(char(0x3B));
  return out;
}

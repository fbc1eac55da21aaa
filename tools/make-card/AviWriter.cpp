/*
 * Builds a complete AVI file in memory and then writes it to disk in one go. The RIFF "AVI " form
 * holds an hdrl list (an avih chunk, then one strl list per stream), a JUNK chunk sized so the
 * movi list type lands at kCameraMoviTypeOffset, the movi list, and an idx1 index. Inside movi,
 * chunks are interleaved period by period, and each chunk's offset is recorded for idx1 and for
 * the caller. The RIFF and movi size fields are written as zero and patched once the final sizes
 * are known. AviResult reports the offsets and the file size so callers can check the layout.
 */
#include "AviWriter.h"

#include <algorithm>
#include <cstdio>

namespace makecard {

namespace {

// Writes id, size and body. The size field counts only the body, and an odd body gets one zero pad
// byte after it: a 5-byte body takes 8 + 5 + 1 = 14 bytes.
void PutChunk(Bytes& out, const char* id, const Bytes& body) {
  PutFourCC(out, id);
  PutLE32(out, uint32_t(body.size()));
  PutBytes(out, body.data(), body.size());
  if (body.size() & 1) PutU8(out, 0);
}

// The size field counts the 4-byte list type plus the body. The body is copied as given, with no
// padding added here.
void PutList(Bytes& out, const char* type, const Bytes& body) {
  PutFourCC(out, "LIST");
  PutLE32(out, uint32_t(body.size() + 4));
  PutFourCC(out, type);
  PutBytes(out, body.data(), body.size());
}

}  // namespace

bool WriteAvi(const std::string& path, const AviHeader& header, const std::vector<AviStream>& streams,
              AviResult& result, std::string* error) {
  // Stores the reason only when the caller passed an error string, and always yields false so
  // callers can return it directly.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // periods is the longest chunk list of any stream, and it bounds the interleaving loop below.
  // maxChunk becomes the avih buffer-size field.
  size_t periods = 0;
  uint32_t maxChunk = 0;
  for (const AviStream& s : streams) {
    periods = std::max(periods, s.chunks.size());
    for (const Bytes& c : s.chunks) maxChunk = std::max(maxChunk, uint32_t(c.size()));
  }

  Bytes hdrl;
  Bytes avih;
  PutLE32(avih, header.microSecPerFrame);
  PutLE32(avih, 0);  // max bytes per second: unknown
  PutLE32(avih, 0);
  PutLE32(avih, 0x10 | 0x100);  // has index, interleaved
  PutLE32(avih, header.totalFrames);
  PutLE32(avih, 0);
  PutLE32(avih, uint32_t(streams.size()));
  PutLE32(avih, maxChunk);
  PutLE32(avih, header.width);
  PutLE32(avih, header.height);
  PutZeros(avih, 16);
  PutChunk(hdrl, "avih", avih);
  for (const AviStream& s : streams) {
    Bytes strh;
    PutFourCC(strh, s.type);
    PutFourCC(strh, s.handler);
    PutLE32(strh, 0);
    PutLE16(strh, 0);
    PutLE16(strh, 0);
    PutLE32(strh, 0);
    PutLE32(strh, s.scale);
    PutLE32(strh, s.rate);
    PutLE32(strh, 0);
    PutLE32(strh, s.length);
    PutLE32(strh, s.suggestedBufferSize);
    PutLE32(strh, 0xFFFFFFFFu);
    PutLE32(strh, s.sampleSize);
    PutLE16(strh, 0);
    PutLE16(strh, 0);
    PutLE16(strh, uint16_t(s.frameRight));
    PutLE16(strh, uint16_t(s.frameBottom));
    Bytes strl;
    PutChunk(strl, "strh", strh);
    // An odd-length strf is refused before any file is opened. Returning here leaves result and
    // the disk untouched.
    if (s.format.size() & 1) return fail("stream format of odd length");
    PutChunk(strl, "strf", s.format);
    PutList(hdrl, "strl", strl);
  }

  Bytes file;
  PutFourCC(file, "RIFF");
  PutLE32(file, 0);  // patched at the end
  PutFourCC(file, "AVI ");
  PutList(file, "hdrl", hdrl);
  // JUNK up to the point where "LIST" <size> "movi" puts the list type at 1028
  const uint64_t listStart = kCameraMoviTypeOffset - 8;
  // The JUNK chunk's 8-byte header must fit before listStart. For example, a header ending at 600
  // gets a 412-byte JUNK body, so LIST starts at 1020, its size sits at 1024 and "movi" at 1028.
  if (file.size() + 8 > listStart) return fail("AVI header too large for the camera layout");
  Bytes junk(listStart - file.size() - 8, 0);
  PutChunk(file, "JUNK", junk);

  size_t moviListPos = file.size();
  PutFourCC(file, "LIST");
  PutLE32(file, 0);
  PutFourCC(file, "movi");
  // Every idx1 offset below is measured from this "movi" type. The first chunk therefore gets
  // offset 4.
  result.moviTypeOffset = moviListPos + 8;
  result.indexOffsets.assign(streams.size(), {});
  Bytes idx1;
  // Each period emits one chunk per stream, in stream order. A stream whose chunk list is shorter
  // than the current period is skipped from then on.
  for (size_t p = 0; p < periods; ++p) {
    for (size_t s = 0; s < streams.size(); ++s) {
      const AviStream& st = streams[s];
      if (p >= st.chunks.size()) continue;
      char id[5] = {'0', char('0' + s), st.twocc[0], st.twocc[1], 0};
      uint32_t offset = uint32_t(file.size() - result.moviTypeOffset);
      result.indexOffsets[s].push_back(offset);
      PutChunk(file, id, st.chunks[p]);
      PutFourCC(idx1, id);
      // The 0x10 flag is set unless key holds an explicit false for this period. A key vector
      // shorter than chunks leaves the later chunks flagged.
      PutLE32(idx1, (p < st.key.size() && !st.key[p]) ? 0 : 0x10);
      PutLE32(idx1, offset);
      PutLE32(idx1, uint32_t(st.chunks[p].size()));
    }
  }
  // The movi size counts everything after its own size field: the "movi" type plus all chunks, but
  // not idx1.
  SetLE32(file, moviListPos + 4, uint32_t(file.size() - moviListPos - 8));
  result.idx1Offset = file.size();
  PutChunk(file, "idx1", idx1);
  // The RIFF size is the whole file minus the 8 bytes of "RIFF" and the size field itself.
  SetLE32(file, 4, uint32_t(file.size() - 8));

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail("cannot create " + path);
  bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose is checked as well, because buffered data can still fail to reach the disk at close.
  ok = (std::fclose(f) == 0) && ok;
  // fileSize is filled in even when the write failed.
  result.fileSize = file.size();
  return ok || fail("write failed: " + path);
}

}  // namespace makecard

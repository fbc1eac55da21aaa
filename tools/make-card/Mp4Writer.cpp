/*
 * Lays out a whole MP4 or QuickTime file from pre-encoded chunks: the chunks of all tracks are
 * interleaved by time into one mdat, their file offsets are recorded, and then moov is built with
 * one trak per track whose sample tables point back at those offsets. Boxes are held as an
 * in-memory tree; BoxSize gives each box's full size recursively, AppendBox serializes it, and
 * Place records every box's type, offset, size and depth. Mp4Layout chooses the brand, the
 * optional free, wide and udta atoms and a 64-bit mdat header.
 */
#include "Mp4Writer.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace makecard {

namespace {

// Full-box header: one version byte and 24 flag bits packed into one big-endian word.
void PutFull(Bytes& b, uint8_t version, uint32_t flags) { PutBE32(b, (uint32_t(version) << 24) | flags); }

void PutMatrix(Bytes& b) {
  const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) PutBE32(b, v);
}

// Header of 8 bytes, or 16 in the 64-bit form, plus body plus every child; AppendBox and Place
// both use it, so the offsets Place records match the bytes written.
uint64_t BoxSize(const Box& b) {
  uint64_t body = b.body.size();
  for (const Box& c : b.children) body += BoxSize(c);
  return body + (b.largeSize ? 16 : 8);
}

void AppendBox(Bytes& out, const Box& b) {
  uint64_t size = BoxSize(b);
  if (b.largeSize) {
    PutBE32(out, 1);
    PutFourCC(out, b.type.c_str());
    PutBE64(out, size);
  } else {
    PutBE32(out, uint32_t(size));
    PutFourCC(out, b.type.c_str());
  }
  PutBytes(out, b.body.data(), b.body.size());
  for (const Box& c : b.children) AppendBox(out, c);
}

// Walks the tree depth-first in the same order AppendBox writes it; children start after the
// parent's header and its own body.
void Place(const Box& b, uint64_t offset, int depth, std::vector<BoxPlace>& out) {
  out.push_back({b.type, offset, BoxSize(b), depth, b.container});
  uint64_t pos = offset + (b.largeSize ? 16 : 8) + b.body.size();
  for (const Box& c : b.children) {
    Place(c, pos, depth + 1, out);
    pos += BoxSize(c);
  }
}

Box Hdlr(const char* type, const std::string& name) {
  Bytes b;
  PutFull(b, 0, 0);
  PutBE32(b, 0);
  PutFourCC(b, type);
  PutZeros(b, 12);
  PutBytes(b, name.c_str(), name.size() + 1);
  return Box::Leaf("hdlr", b);
}

// The 12-byte 'url ' entry is built by hand (8-byte header plus full-box word); flag 1 says the
// media is in this file. dref is serialized into dinf's body, so dinf is a leaf and Place does not
// list dref.
Box Dinf() {
  Bytes url;
  PutBE32(url, 12);
  PutFourCC(url, "url ");
  PutFull(url, 0, 1);  // media in this file
  Bytes dref;
  PutFull(dref, 0, 0);
  PutBE32(dref, 1);
  PutBytes(dref, url.data(), url.size());
  Box d = Box::Leaf("dref", dref);
  return Box::Leaf("dinf", SerializeBox(d));
}

// Builds the single stsd entry; every kind starts with six reserved bytes and data reference index
// 1, the one dref entry from Dinf.
Bytes SampleEntry(const Mp4Track& t) {
  Bytes e;
  PutZeros(e, 6);
  PutBE16(e, 1);  // data reference index
  switch (t.kind) {
    case Mp4Track::Video: {
      PutZeros(e, 16);
      PutBE16(e, uint32_t(t.width));
      PutBE16(e, uint32_t(t.height));
      PutBE32(e, 0x00480000);
      PutBE32(e, 0x00480000);
      PutBE32(e, 0);
      PutBE16(e, 1);
      // The compressor name is a fixed 32-byte field: a length byte, the text, then zero padding.
      char compressor[32] = {};
      const char* name = "AVC Coding";
      compressor[0] = char(std::strlen(name));
      std::memcpy(compressor + 1, name, std::strlen(name));
      PutBytes(e, compressor, 32);
      PutBE16(e, 0x18);
      PutBE16(e, 0xFFFF);
      // The serialized avcC is a temporary that lives until the end of this statement; its length
      // is the 8-byte header plus the record.
      PutBytes(e, SerializeBox(Box::Leaf("avcC", t.avcC)).data(), 8 + t.avcC.size());
      return SerializeBox(Box::Leaf("avc1", e));
    }
    case Mp4Track::PcmAudio:
    case Mp4Track::AacAudio: {
      PutZeros(e, 8);
      PutBE16(e, uint32_t(t.channels));
      PutBE16(e, 16);
      PutBE16(e, 0);
      PutBE16(e, 0);
      PutBE32(e, uint32_t(t.sampleRate) << 16);
      if (t.kind == Mp4Track::PcmAudio) return SerializeBox(Box::Leaf("sowt", e));
      // esds: ES descriptor > decoder config (AAC) > specific info, then the SL config
      Bytes dsi;
      // Descriptors use one-byte lengths, so each descriptor body has to stay under 128 bytes.
      PutU8(dsi, 0x05);
      PutU8(dsi, uint32_t(t.aacConfig.size()));
      PutBytes(dsi, t.aacConfig.data(), t.aacConfig.size());
      Bytes dcd;
      PutU8(dcd, 0x40);  // MPEG-4 audio
      PutU8(dcd, 0x15);  // audio stream
      PutU8(dcd, 0);
      PutBE16(dcd, 0x1800);
      PutBE32(dcd, 64000);
      PutBE32(dcd, 48000);
      PutBytes(dcd, dsi.data(), dsi.size());
      Bytes es;
      PutBE16(es, 0);
      PutU8(es, 0);
      PutU8(es, 0x04);
      PutU8(es, uint32_t(dcd.size()));
      PutBytes(es, dcd.data(), dcd.size());
      PutU8(es, 0x06);
      PutU8(es, 1);
      PutU8(es, 0x02);
      Bytes esds;
      PutFull(esds, 0, 0);
      PutU8(esds, 0x03);
      PutU8(esds, uint32_t(es.size()));
      PutBytes(esds, es.data(), es.size());
      Bytes box = SerializeBox(Box::Leaf("esds", esds));
      PutBytes(e, box.data(), box.size());
      return SerializeBox(Box::Leaf("mp4a", e));
    }
    case Mp4Track::Metadata:
      return SerializeBox(Box::Leaf("mp4s", e));
  }
  return e;
}

}  // namespace

Bytes SerializeBox(const Box& b) {
  Bytes out;
  AppendBox(out, b);
  return out;
}

// File order is ftyp, optional free and wide, mdat, then moov last, so chunk offsets are known
// before the sample tables that hold them are built.
bool WriteMp4(const std::string& path, const std::vector<Mp4Track>& tracks, const Mp4Layout& layout,
              Mp4Result& result, std::string* error) {
  // Interleave every track's chunks by time into one media block.
  struct Ref {
    double time;
    size_t track, chunk;
  };
  std::vector<Ref> order;
  for (size_t t = 0; t < tracks.size(); ++t)
    for (size_t c = 0; c < tracks[t].chunks.size(); ++c) order.push_back({tracks[t].chunks[c].time, t, c});
  // Equal times keep track order: at time 0 a chunk of track 0 comes before a chunk of track 1.
  std::stable_sort(order.begin(), order.end(), [](const Ref& a, const Ref& b) {
    return a.time < b.time || (a.time == b.time && a.track < b.track);
  });

  Bytes head;
  Bytes ftyp;
  if (layout.quickTime) {
    PutFourCC(ftyp, "qt  ");
    PutBE32(ftyp, 0x20050300);
    PutFourCC(ftyp, "qt  ");
  } else {
    PutFourCC(ftyp, "isom");
    PutBE32(ftyp, 0x200);
    for (const char* b : {"isom", "iso2", "avc1", "mp41"}) PutFourCC(ftyp, b);
  }
  std::vector<Box> top;
  top.push_back(Box::Leaf("ftyp", ftyp));
  if (layout.freeAtom) top.push_back(Box::Leaf("free", Bytes(8, 0)));
  if (layout.quickTime) top.push_back(Box::Leaf("wide", {}));
  // mdat starts after the boxes already in top; each chunk's offset is that start plus mdat's
  // header plus the bytes already placed before it.
  uint64_t mdatStart = 0;
  for (const Box& b : top) mdatStart += BoxSize(b);
  uint64_t mdatHeader = layout.largeMdat ? 16 : 8;

  std::vector<std::vector<uint64_t>> chunkOffsets(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) chunkOffsets[t].resize(tracks[t].chunks.size());
  Box mdat = Box::Leaf("mdat", {});
  mdat.largeSize = layout.largeMdat;
  size_t total = 0;
  for (const Ref& r : order) total += tracks[r.track].chunks[r.chunk].data.size();
  mdat.body.reserve(total);
  for (const Ref& r : order) {
    chunkOffsets[r.track][r.chunk] = mdatStart + mdatHeader + mdat.body.size();
    const Bytes& d = tracks[r.track].chunks[r.chunk].data;
    mdat.body.insert(mdat.body.end(), d.begin(), d.end());
  }
  uint64_t moovStart = mdatStart + BoxSize(mdat);
  // stco holds 32-bit offsets and every chunk lies before moov, so checking moov's start covers
  // all chunk offsets.
  if (moovStart > 0xFFFFFFF0ull) {
    if (error) *error = "media too large for 32-bit chunk offsets";
    return false;
  }

  // moov
  std::vector<Box> traks;
  double movieDuration = 0;
  result.trackDurations.clear();
  for (size_t t = 0; t < tracks.size(); ++t) {
    const Mp4Track& tr = tracks[t];
    uint64_t sampleCount = 0;
    for (const Mp4Chunk& c : tr.chunks) sampleCount += c.sampleSizes.size();
    // Every sample has the same delta: 300 samples of 3000 ticks at timescale 90000 give 900000
    // ticks, 10 seconds, written as 10000 in tkhd's millisecond units.
    uint64_t mediaDuration = sampleCount * tr.sampleDelta;
    double seconds = double(mediaDuration) / tr.timescale;
    result.trackDurations.push_back(seconds);
    movieDuration = std::max(movieDuration, seconds);

    Bytes stts;
    PutFull(stts, 0, 0);
    PutBE32(stts, 1);
    PutBE32(stts, uint32_t(sampleCount));
    PutBE32(stts, tr.sampleDelta);
    Bytes stsc;
    PutFull(stsc, 0, 0);
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // (first chunk, samples per chunk)
    // stsc lists only where samples-per-chunk changes, with chunks numbered from 1: chunks of 30,
    // 30, 30 and 12 samples give runs (1, 30) and (4, 12).
    for (size_t c = 0; c < tr.chunks.size(); ++c) {
      uint32_t n = uint32_t(tr.chunks[c].sampleSizes.size());
      if (runs.empty() || runs.back().second != n) runs.emplace_back(uint32_t(c + 1), n);
    }
    PutBE32(stsc, uint32_t(runs.size()));
    for (auto& r : runs) {
      PutBE32(stsc, r.first);
      PutBE32(stsc, r.second);
      PutBE32(stsc, 1);
    }
    Bytes stsz;
    PutFull(stsz, 0, 0);
    PutBE32(stsz, tr.constantSampleSize);
    PutBE32(stsz, uint32_t(sampleCount));
    // With a constant size only the count is written; otherwise one size per sample follows in
    // chunk order.
    if (tr.constantSampleSize == 0)
      for (const Mp4Chunk& c : tr.chunks)
        for (uint32_t s : c.sampleSizes) PutBE32(stsz, s);
    Bytes stco;
    PutFull(stco, 0, 0);
    PutBE32(stco, uint32_t(tr.chunks.size()));
    for (uint64_t o : chunkOffsets[t]) PutBE32(stco, uint32_t(o));
    Bytes stsd;
    PutFull(stsd, 0, 0);
    PutBE32(stsd, 1);
    Bytes entry = SampleEntry(tr);
    PutBytes(stsd, entry.data(), entry.size());

    std::vector<Box> stbl;
    stbl.push_back(Box::Leaf("stsd", stsd));
    stbl.push_back(Box::Leaf("stts", stts));
    if (tr.kind == Mp4Track::Video) {
      Bytes stss;
      PutFull(stss, 0, 0);
      uint32_t keys = uint32_t(std::count(tr.sync.begin(), tr.sync.end(), true));
      PutBE32(stss, keys);
      // Key samples are numbered from 1; sync is read as one entry per sample, and sdtp depends on
      // that too.
      for (size_t i = 0; i < tr.sync.size(); ++i)
        if (tr.sync[i]) PutBE32(stss, uint32_t(i + 1));
      stbl.push_back(Box::Leaf("stss", stss));
      if (tr.writeSdtp) {
        Bytes sdtp;
        PutFull(sdtp, 0, 0);
        // 0x20 marks a sample that depends on no other, 0x10 one that depends on others.
        for (bool key : tr.sync) PutU8(sdtp, key ? 0x20 : 0x10);
        stbl.push_back(Box::Leaf("sdtp", sdtp));
      }
    }
    stbl.push_back(Box::Leaf("stsc", stsc));
    stbl.push_back(Box::Leaf("stsz", stsz));
    stbl.push_back(Box::Leaf("stco", stco));

    Bytes mediaHeader;
    const char* handler = "vide";
    switch (tr.kind) {
      case Mp4Track::Video:
        // vmhd has flag 1 and eight zero bytes of graphics mode and colour, smhd a balance and
        // reserved word, nmhd only the full-box header.
        PutFull(mediaHeader, 0, 1);
        PutZeros(mediaHeader, 8);
        break;
      case Mp4Track::PcmAudio:
      case Mp4Track::AacAudio:
        handler = "soun";
        PutFull(mediaHeader, 0, 0);
        PutZeros(mediaHeader, 4);
        break;
      case Mp4Track::Metadata:
        handler = "meta";
        PutFull(mediaHeader, 0, 0);
        break;
    }
    const char* mhType = tr.kind == Mp4Track::Video ? "vmhd" : tr.kind == Mp4Track::Metadata ? "nmhd" : "smhd";
    Box minf = Box::Container("minf", {Box::Leaf(mhType, mediaHeader), Dinf(), Box::Container("stbl", stbl)});

    Bytes mdhd;
    PutFull(mdhd, 0, 0);
    PutBE32(mdhd, layout.creationTime);
    PutBE32(mdhd, layout.creationTime);
    PutBE32(mdhd, tr.timescale);
    PutBE32(mdhd, uint32_t(mediaDuration));
    PutBE16(mdhd, 0x55C4);  // "und"
    PutBE16(mdhd, 0);
    Box mdia = Box::Container("mdia", {Box::Leaf("mdhd", mdhd), Hdlr(handler, tr.handlerName), minf});

    Bytes tkhd;
    // Flags 3 mark the track enabled and in the movie; track IDs count from 1.
    PutFull(tkhd, 0, 3);
    PutBE32(tkhd, layout.creationTime);
    PutBE32(tkhd, layout.creationTime);
    PutBE32(tkhd, uint32_t(t + 1));
    PutBE32(tkhd, 0);
    PutBE32(tkhd, uint32_t(std::llround(seconds * 1000.0)));
    PutZeros(tkhd, 8);
    PutBE16(tkhd, 0);
    // Video uses alternate group 0 and other tracks their index; only audio tracks get full
    // volume.
    PutBE16(tkhd, tr.kind == Mp4Track::Video ? 0 : uint32_t(t));
    PutBE16(tkhd, (tr.kind == Mp4Track::PcmAudio || tr.kind == Mp4Track::AacAudio) ? 0x0100 : 0);
    PutBE16(tkhd, 0);
    PutMatrix(tkhd);
    PutBE32(tkhd, uint32_t(tr.width) << 16);
    PutBE32(tkhd, uint32_t(tr.height) << 16);
    traks.push_back(Box::Container("trak", {Box::Leaf("tkhd", tkhd), mdia}));
  }

  Bytes mvhd;
  PutFull(mvhd, 0, 0);
  PutBE32(mvhd, layout.creationTime);
  PutBE32(mvhd, layout.creationTime);
  PutBE32(mvhd, 1000);
  PutBE32(mvhd, uint32_t(std::llround(movieDuration * 1000.0)));
  PutBE32(mvhd, 0x00010000);
  PutBE16(mvhd, 0x0100);
  PutZeros(mvhd, 10);
  PutMatrix(mvhd);
  PutZeros(mvhd, 24);
  PutBE32(mvhd, uint32_t(tracks.size() + 1));

  Box moov = Box::Container("moov", {Box::Leaf("mvhd", mvhd)});
  Box udta = Box::Container("udta", layout.udta);
  // udta goes right after mvhd or after all traks, and only when it has children.
  if (!layout.udta.empty() && layout.udtaFirst) moov.children.push_back(udta);
  for (Box& t : traks) moov.children.push_back(std::move(t));
  if (!layout.udta.empty() && !layout.udtaFirst) moov.children.push_back(udta);

  top.push_back(std::move(mdat));
  top.push_back(std::move(moov));

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  result.boxes.clear();
  uint64_t pos = 0;
  bool ok = true;
  // Top-level boxes are written back to back, so the running position is each one's file offset
  // and Place can record it before serializing.
  for (const Box& b : top) {
    Place(b, pos, 0, result.boxes);
    Bytes bytes = SerializeBox(b);
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    pos += bytes.size();
  }
  ok = (std::fclose(f) == 0) && ok;
  result.fileSize = pos;
  if (!ok && error) *error = "write failed: " + path;
  return ok;
}

}  // namespace makecard

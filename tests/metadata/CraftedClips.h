// Clips whose metadata tables declare far more records than a camera ever writes: a few real
// samples, and tables that name them millions of times. Shared by the tests and the memory bench.
#pragma once

#include <string>

#include "Fixtures.h"

namespace fixtures {

// A metadata-track MP4 whose track declares `samples` samples (sizes and chunk offsets for each),
// all of them the one real sample in mdat. 5 million samples make a file of about 40 MB. The video
// track counts no pictures, so that the metadata-track parser is the one that reads the file.
inline Bytes CraftedAmbaMp4(uint32_t samples, uint32_t videoFrames = 0) {
  const Bytes ftyp = Ftyp();
  const Bytes sample = AmbaSample("0.10,-0.20,0.98", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
  const Bytes mdat = Atom("mdat", sample);
  const uint32_t offset = uint32_t(ftyp.size() + 8);
  Bytes stsz = Zeros(4) + BE32(0) + BE32(samples);
  Bytes stco = Zeros(4) + BE32(samples);
  stsz.reserve(stsz.size() + size_t(samples) * 4);
  stco.reserve(stco.size() + size_t(samples) * 4);
  const Bytes size = BE32(uint32_t(sample.size())), at = BE32(offset);
  for (uint32_t i = 0; i < samples; ++i) {
    stsz += size;
    stco += at;
  }
  const Bytes meta = Trak(Hdlr("meta"), Atom("stsz", stsz) + Atom("stco", stco), true);
  return ftyp + mdat + Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(videoFrames) + meta);
}

// An MP4 with a GPSR atom of `entries` short sentences.
inline Bytes CraftedGpsrMp4(uint32_t entries) {
  const std::string rmc = "$GPRMC,1,A,1,N,1,E,1,1,1,,*00";
  Bytes body;
  body.reserve(size_t(entries) * (8 + rmc.size()));
  const Bytes head = Zeros(4) + LE32(uint32_t(rmc.size()));
  for (uint32_t i = 0; i < entries; ++i) body += head + rmc;
  return Ftyp() + Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(1800) + Atom("GPSR", body));
}

// A camera AVI with a video stream and `data` (one real record) whose idx1 lists that record
// `entries` times.
inline Bytes CraftedAvi(const AviStreamSpec& data, uint32_t entries) {
  AviStreamSpec video;
  video.length = 1;
  video.chunks = {Bytes(100, char(0x65))};
  Bytes file = CameraAvi({video, data});
  // idx1 is the last chunk: its entries are repeated, and the sizes follow.
  const size_t idx = file.rfind("idx1");
  const Bytes entry = file.substr(file.size() - 16);  // the data record's entry
  Bytes more;
  more.reserve(size_t(entries) * 16);
  for (uint32_t i = 1; i < entries; ++i) more += entry;
  file += more;
  const Bytes idxSize = LE32(uint32_t(file.size() - idx - 8));
  file.replace(idx + 4, 4, idxSize);
  file.replace(4, 4, LE32(uint32_t(file.size() - 8)));
  return file;
}

// The "dats" stream of one kind of camera, declaring `declared` records.
inline Bytes CraftedDatsAvi(uint32_t declared, uint32_t entries) {
  AviStreamSpec dats;
  dats.type = "dats";
  dats.twocc = "db";
  dats.length = declared;
  dats.chunks = {LE32(0x1FF) + LE32(0x7703260A) + Zeros(60)};
  return CraftedAvi(dats, entries);
}

// The "meta" stream of another, declaring `declared` records of 128 bytes.
inline Bytes CraftedMetaAvi(uint32_t declared, uint32_t entries, const Bytes& record) {
  AviStreamSpec meta;
  meta.type = "meta";
  meta.twocc = "mt";
  meta.suggestedBufferSize = 128;
  meta.length = declared * 128;
  meta.chunks = {record};
  return CraftedAvi(meta, entries);
}

}  // namespace fixtures

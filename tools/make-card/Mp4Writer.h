// Our own MP4/MOV writer: the camera's atom layout (metadata atoms, where they sit, which atom types
// appear at all) is not something a general muxer lets us choose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace makecard {

// A box: either a container of children or a leaf with its body bytes.
struct Box {
  std::string type;  // four characters
  Bytes body;
  std::vector<Box> children;
  bool container = false;
  bool largeSize = false;  // 32-bit size 1, then a 64-bit size

  static Box Leaf(const char* t, Bytes b) {
    Box x;
    x.type = t;
    x.body = std::move(b);
    return x;
  }
  static Box Container(const char* t, std::vector<Box> kids = {}) {
    Box x;
    x.type = t;
    x.container = true;
    x.children = std::move(kids);
    return x;
  }
};

// Where each box landed in the file, in file order (depth 0 = top level).
struct BoxPlace {
  std::string type;
  uint64_t offset = 0;
  uint64_t size = 0;
  int depth = 0;
  bool container = false;
};

struct Mp4Chunk {
  double time = 0;     // seconds, for interleaving
  Bytes data;          // the chunk's samples back to back
  std::vector<uint32_t> sampleSizes;
};

struct Mp4Track {
  enum Kind { Video, PcmAudio, AacAudio, Metadata } kind = Video;
  int width = 0, height = 0;
  Bytes avcC;
  int sampleRate = 0, channels = 1;
  Bytes aacConfig;
  uint32_t timescale = 90000;
  uint32_t sampleDelta = 3000;        // every sample lasts the same
  uint32_t constantSampleSize = 0;    // PCM: bytes per sample frame; 0 = table
  std::vector<Mp4Chunk> chunks;
  std::vector<bool> sync;             // video: key pictures
  bool writeSdtp = false;
  std::string handlerName;
};

struct Mp4Layout {
  bool quickTime = false;    // 'qt  ' brand and a 'wide' atom before the media
  bool freeAtom = false;     // a 'free' atom after 'ftyp'
  bool largeMdat = false;    // 64-bit size on 'mdat'
  bool udtaFirst = false;    // 'udta' right after 'mvhd' instead of after the tracks
  std::vector<Box> udta;     // children of 'udta'; none: no 'udta'
  uint32_t creationTime = 0; // seconds since 1904
};

struct Mp4Result {
  std::vector<BoxPlace> boxes;
  uint64_t fileSize = 0;
  std::vector<double> trackDurations;  // seconds (media header duration / timescale)
};

bool WriteMp4(const std::string& path, const std::vector<Mp4Track>& tracks, const Mp4Layout& layout,
              Mp4Result& result, std::string* error);

// Atom bodies shared with the tests' fixtures.
Bytes SerializeBox(const Box& b);

}  // namespace makecard

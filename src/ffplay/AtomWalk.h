// The flat atom walk shared by the two MP4 parsers: follows one position through the tree, descends
// into containers, skips everything else by its size and stops at the first type it does not know.
#pragma once

#include <cstdint>

#include "bytes/Boxes.h"
#include "ffplay/ParserCommon.h"

namespace ovrano {

struct Atom {
  uint64_t pos = 0;         // file offset of the header
  uint64_t size = 0;        // whole atom, header included (64-bit when the short size is 1)
  uint32_t headerSize = 8;  // 8, or 16 with a 64-bit size
  uint32_t type = 0;

  uint64_t BodyPos() const { return pos + headerSize; }
  uint64_t BodySize() const { return size > headerSize ? size - headerSize : 0; }
};

enum class AtomKind { Unknown, Container, Leaf };

// The 38 types every MP4 parser knows.
inline AtomKind BaseAtomKind(uint32_t type) {
  switch (type) {
    case FourCC("moov"): case FourCC("trak"): case FourCC("mdia"): case FourCC("minf"):
    case FourCC("stbl"): case FourCC("udta"): case FourCC("udat"):
      return AtomKind::Container;
    case FourCC("hdlr"): case FourCC("stsz"): case FourCC("GPSR"): case FourCC("SENS"):
    case FourCC("TIME"): case FourCC("ENCY"):
    case FourCC("ftyp"): case FourCC("free"): case FourCC("junk"): case FourCC("mdat"):
    case FourCC("pnot"): case FourCC("wide"): case FourCC("PICT"): case FourCC("uuid"):
    case FourCC("GPSI"): case FourCC("mvhd"): case FourCC("iods"): case FourCC("tkhd"):
    case FourCC("mdhd"): case FourCC("vmhd"): case FourCC("dinf"): case FourCC("smhd"):
    case FourCC("stsd"): case FourCC("stts"): case FourCC("stsc"): case FourCC("stco"):
    case FourCC("stss"): case FourCC("dumm"): case FourCC("ddap"): case FourCC("edts"):
    case FourCC("ctts"):
      return AtomKind::Leaf;
    default:
      return AtomKind::Unknown;
  }
}

// visit.Kind(type) classifies a type; visit.Container(atom) and visit.Leaf(atom) act on it.
template <class Visitor>
void WalkAtoms(RandomAccessFile& file, Visitor& visit) {
  uint64_t pos = 0;
  auto read = [&file](uint64_t at, uint8_t* dst, size_t n) { return file.ReadExact(at, dst, n); };
  for (;;) {
    BoxHeader header;
    if (!ReadBoxHeader(read, pos, &header, false)) break;
    const AtomKind kind = visit.Kind(header.type);
    if (kind == AtomKind::Unknown) break;
    // ftyp is skipped by its short size whatever it says.
    if (header.type != FourCC("ftyp") && !ReadLargeSize(read, &header)) break;
    Atom atom;
    atom.pos = pos;
    atom.size = header.size;
    atom.headerSize = header.headerSize;
    atom.type = header.type;
    uint64_t next;
    if (kind == AtomKind::Container) {
      visit.Container(atom);
      next = pos + atom.headerSize;  // the first child follows the header (16 bytes with a 64-bit size)
    } else {
      visit.Leaf(atom);
      next = SaturatingAdd(pos, atom.size);
    }
    if (atom.size < 8) break;
    pos = next;
  }
}

}  // namespace ovrano

// The camera's 80-byte GPS block: carried in H.264 SEI user data (at byte 18 of the unit copy) and
// built from a stored GpsRecord for the map window.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ffplay/ISimpleParser.h"

static_assert(std::endian::native == std::endian::little, "GpsFixMessage is read in place as little-endian");

struct GpsFixMessage {
  uint8_t reserved0 = 0;
  uint8_t hasFix = 0;     // 1 = the block holds a fix
  uint8_t speedUnit = 0;  // 0 = km/h, 1 = miles per hour
  uint8_t reserved1[21] = {};
  double latitude = 0.0;   // signed decimal degrees
  double longitude = 0.0;  // signed decimal degrees
  double speed = 0.0;      // in speedUnit
  uint8_t reserved2[8] = {};
  double gx = 0.0;  // g
  double gy = 0.0;
  double gz = 0.0;

  // The fix the main window hands to the map window for a usable stored record.
  static GpsFixMessage FromRecord(const GpsRecord& record) {
    GpsFixMessage m;
    m.hasFix = 1;
    m.speedUnit = 0;
    m.latitude = record.latitude;
    m.longitude = record.longitude;
    m.speed = record.speed;
    return m;
  }

  // Reads a block from raw bytes; missing bytes (count < 80) read as zero.
  static GpsFixMessage FromBytes(const uint8_t* bytes, size_t count) {
    GpsFixMessage m;
    if (bytes && count) std::memcpy(static_cast<void*>(&m), bytes, count < sizeof m ? count : sizeof m);
    return m;
  }
};
static_assert(sizeof(GpsFixMessage) == 80);
static_assert(offsetof(GpsFixMessage, hasFix) == 1);
static_assert(offsetof(GpsFixMessage, speedUnit) == 2);
static_assert(offsetof(GpsFixMessage, latitude) == 24);
static_assert(offsetof(GpsFixMessage, longitude) == 32);
static_assert(offsetof(GpsFixMessage, speed) == 40);
static_assert(offsetof(GpsFixMessage, gx) == 56);
static_assert(offsetof(GpsFixMessage, gy) == 64);
static_assert(offsetof(GpsFixMessage, gz) == 72);

// A piece of a drive as one ordinary video: every camera in one picture, the read-outs burned in,
// H.264 and AAC in an MP4 (moov first), the piece's GPS and G records as a camera motion metadata
// (`camm`) track with times from the piece's start, and a .gpx beside it.
//
// Several front files play as one timeline, file after file, each as long as its container says;
// the other cameras' files follow the same timeline (a clip of the card's own camera holding a second
// picture stream gives the rear when no rear file is named). A camera without a picture at some time
// shows its place dark with its name.
//
// The file is written into a temporary file created exclusively in the target folder and takes its
// name when complete: a cancel, an error or a full disk leave nothing behind. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/Draw.h"
#include "export/Readouts.h"

namespace clipexport {

enum class Layout { kFront, kPip, kSide, kStack, kGrid, kCross };
enum class OutputSize { k1080, k720, kSource };
enum class Quality { kFast, kBalanced, kSmall };

std::optional<Layout> ParseLayout(std::string_view word);          // front|pip|side|stack|grid|cross
std::optional<OutputSize> ParseOutputSize(std::string_view word);  // 1080|720|source
std::optional<Quality> ParseQuality(std::string_view word);        // fast|balanced|small
const char* LayoutName(Layout layout);

// libx264's preset and constant rate factor of a quality.
struct EncoderChoice {
  const char* preset;
  int crf;
};
EncoderChoice EncoderFor(Quality quality);

// Where each camera goes (0 front, 1 rear, 2 and 3 the third and fourth cameras), in an output
// `width` x `height`. Cells have the front's shape; a camera's picture is fitted inside its cell.
// 1080 and 720 fit the whole layout into 1920 x 1080 and 1280 x 720 (a picture every player takes),
// `source` gives each cell the front's own size. Sizes and places are even (4:2:0 chroma).
struct Geometry {
  int width = 0, height = 0;
  int cameras = 1;  // cells used
  Box cell[4];
  int blanks = 0;  // places no camera covers (the cross's top corners), black
  Box blank[2];
};
Geometry LayoutGeometry(Layout layout, OutputSize size, int frontWidth, int frontHeight);
// The part of a cell a w x h picture fills, keeping its shape, centred, even.
Box FitInto(Box cell, int w, int h);

// The cameras' names as their dark places show them.
const char* CameraName(int camera);

struct ExportProgress {
  double done = 0;   // seconds of the piece written
  double total = 0;  // the piece's seconds
  int64_t pictures = 0;
};

struct ExportRequest {
  std::vector<std::string> front;  // one timeline, file after file
  // The other cameras, lined up with the front: the i-th file starts where the i-th front file does
  // (files past the front's count follow on); an empty name is a moment without a file (dark).
  std::vector<std::string> rear, ch2, ch3;
  double from = 0;  // seconds of the timeline
  double to = -1;   // negative: its end
  Layout layout = Layout::kFront;
  OutputSize size = OutputSize::k1080;
  Quality quality = Quality::kBalanced;
  unsigned overlays = kClock | kSpeed;
  Units units = Units::kKmh;
  bool mirrorRear = false;  // the rear as the viewer shows it, mirrored
  std::string output;
  bool replace = false;  // an existing output (and .gpx) may be replaced: the user agreed
  bool gpx = true;       // a .gpx of the piece beside the output
  int threads = 0;       // the encoder's threads, also shared out among the decoders; 0: as many as fit
  // Called after each picture; false cancels (nothing is left behind).
  std::function<bool(const ExportProgress&)> progress;
  // Tests: the output's writes fail with "no space" past this many bytes (negative: never).
  int64_t failWritesAfter = -1;
};

struct ExportResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;  // one line when !ok
  std::string output;
  std::string gpx;  // empty when none was written (no fixes in the piece)
  int width = 0, height = 0;
  double duration = 0;  // seconds of video written
  int64_t pictures = 0;
  int64_t bytes = 0;
  int64_t cammSamples = 0;
  double wallSeconds = 0;
  double speed = 0;  // seconds of video a second of work
};

// Checks what can be checked before any picture is decoded: the files exist, the range lies in the
// timeline, the output is no input and its folder is writable. Empty when fine, else the message.
std::string CheckRequest(const ExportRequest& request);

ExportResult ExportVideo(const ExportRequest& request);

// The .gpx beside an output: its name with the extension replaced.
std::string GpxNameFor(const std::string& output);

}  // namespace clipexport

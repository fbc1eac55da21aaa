// A clip's GPS and G-sensor records from whichever layout its file holds: every layout reader of the
// registry in its order, the first that finds records wins. Qt-free.
#pragma once

#include "cameras/Track.h"

namespace cameras {

// Reads the records of the clip at `path` into `out` (cleared first), in clip-time order. False when
// no layout gave a record; `out->warnings` says what the readers found wrong either way.
bool ReadCameraTrack(const char* path, CameraTrack* out);

}  // namespace cameras

// Pictures for the sample clips: a road scene that moves with the simulated drive, a burned-in clock
// and speed, and a dark stretch (a tunnel) for the low-light magnifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace makecard {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v;  // planar 4:2:0
  Picture(int w, int h)
      : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2)) {}
};

struct SceneState {
  bool rear = false;
  double travelled = 0;   // metres along the road since the start of the recording
  double curve = 0;       // 1/m, positive to the right
  double darkness = 1.0;  // 1 = daylight, small = tunnel
  std::string topLine;    // clock "2024/05/01 10:15:03"
  std::string bottomLine; // speed and camera
  int hue = 0;            // per-clip colour variation
};

void RenderScene(Picture& pic, const SceneState& st);
void DrawText(Picture& pic, int x, int y, int scale, const std::string& text);

}  // namespace makecard

// The magnifier's picture work, apart from any widget: grab the region around the pointer from a
// channel's renderer, zoom it, optionally brighten it, and hand the finished 300 x 300 picture to
// the GUI thread through two slots. Every buffer is allocated once; a picture allocates nothing.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class KFFMpegPlayer;
class QObject;
class QImage;
class CLowLightView;  // the main window's widget that paints the finished picture

// Posts the window message `msg` that tells the GUI thread a picture is ready. The message object
// comes from a small fixed pool, so the converter thread allocates nothing per picture.
bool PostConverterPicture(QObject* receiver, unsigned msg);

class CConverterLoop {
 public:
  // What the main window sets and the thread only reads (single 32-bit values, no lock).
  struct Controls {
    const std::atomic<int>* state = nullptr;      // ConvertPlay draws
    const std::atomic<int>* channel = nullptr;    // m_nConvertCH
    const std::atomic<int>* centerX = nullptr;    // window client pixels of that channel
    const std::atomic<int>* centerY = nullptr;
    const std::atomic<int>* zoomLevel = nullptr;  // 0..3 (3: the whole region)
    const std::atomic<int>* lowLight = nullptr;   // brighten
  };

  // The buffers: the grab (1920 x 1080 x 3), the zoom and brightening outputs and the two
  // hand-over slots (300 x 300 x 3 each). Call once, before the thread starts.
  void Allocate();
  bool Allocated() const { return !m_grab.empty(); }

  // One picture of channel `ch` around the window point (cx, cy): grab, zoom (level 3 = none),
  // brighten when asked, then publish. False (and nothing published) when the channel has no
  // player. `screenW` x `screenH` is the size a larger picture is presented at.
  bool Convert(KFFMpegPlayer& player, int ch, int cx, int cy, int zoomLevel, bool lowLight, int screenW, int screenH);

  // The thread's loop: while `stop` is 0, a picture when the state is ConvertPlay, then a rest of
  // 50 ms. `notify` is called after a publish when the GUI has not yet been told of an earlier one.
  void Run(KFFMpegPlayer& player, const Controls& controls, const std::atomic<int>& stop,
           const std::function<void()>& notify);

  // Waits until a picture under way is finished. After the window changes the state away from
  // ConvertPlay (or sets the stop flag) and calls this, the loop no longer touches the players, so
  // they may be closed.
  void Quiesce();

  // GUI thread: copies the newest picture (300 x 300, blue green red, rows of 900 bytes) into
  // `dst` and clears the notification mark; false when nothing new was published since.
  bool TakePicture(unsigned char* dst);

  // The last grab's size (the region shrinks to a smaller picture), for tests.
  int GrabbedWidth() const { return m_grabW; }
  int GrabbedHeight() const { return m_grabH; }
  // Pictures published so far.
  unsigned long Published() const { return m_published.load(); }

 private:
  // Publishes the back slot; true when the GUI needs telling.
  bool Publish();

  std::vector<unsigned char> m_grab;
  std::vector<unsigned char> m_resize;
  std::vector<unsigned char> m_lowLight;
  std::vector<unsigned char> m_slot[2];
  int m_grabW = 0, m_grabH = 0;

  std::mutex m_iterationMutex;  // held for one picture
  std::mutex m_mutex;        // guards the slot swap and the marks below
  int m_front = 0;           // the slot the GUI reads; the thread writes the other
  bool m_fresh = false;      // a picture the GUI has not taken
  bool m_notified = false;   // the GUI was told and has not taken it yet
  std::atomic<unsigned long> m_published{0};
};

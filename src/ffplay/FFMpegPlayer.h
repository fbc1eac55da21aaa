// The playback engine: the process-wide player system and one VideoState per open channel.
//
// Which thread may call what:
// - Main window's thread: player_system_start/stop, renderers_reset, renderers_clear, the set_*
//   installers, FFMPOpen, FFMPClose, play, pause, step, toggle_pause, stream_seek, player_seek,
//   set_speed, set_volume, player_set_visible, set_channel_offset. FFMPOpen/FFMPClose of one
//   channel are never called concurrently with each other.
// - Any thread: the readers (player_for_channel, player_position, player_duration*, clocks,
//   channel flags, sei_copy, counters), renderer_call (the renderer hand-shake), count_video_streams.
// - Engine threads (per channel: read, video, refresh; the shared event thread; SDL's audio
//   thread) call back only through the SEI callback (channel 0's video thread), the present
//   observer (event thread) and the notification tap (the posting thread).
//
// Notifications (WM_USER_RESET_RENDERER, WM_USER_PLAY_NEXT, WM_USER_FILE_CLOSE) are posted as
// WindowMessage events to the receiver: the registered override, else the top-level window titled
// kProductName. They are delivered on the receiver's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ffplay/IRenderable.h"
#include "platform/WinTypes.h"

class QObject;
struct VideoState;  // one player of one channel; opaque outside the engine

constexpr int kMaxChannels = 4;

// ---------------------------------------------------------------------------------------------
// Process-wide state (shared by all channels). Flags are 0/1.
extern std::atomic<int> channel_eof[kMaxChannels];      // 1 = ended or not open (initially 1)
extern std::atomic<int> channel_stopped[kMaxChannels];  // 1 = its end-of-stream event was handled
extern std::atomic<int> renderer_lock[kMaxChannels];    // 1 = renderer being recreated
extern std::atomic<int> renderer_idle[kMaxChannels];    // 1 = channel stayed away from its renderer
extern std::atomic<double> channel_offset;              // seconds added to channel 1's picture time
extern std::atomic<double> g_playback_delay_cap;        // how far one channel may run ahead (s)
extern std::atomic<int> surface_width, surface_height;  // size of every video surface
extern std::atomic<int> rgb_mode;                       // 1 = RGB surfaces (YUV refused once)

// ---------------------------------------------------------------------------------------------
// Player system.

// Starts FFmpeg/SDL, creates the four renderers on the given windows (nullptr is fine for a
// headless renderer) and the shared event thread. 1 on success, 0 on failure.
int player_system_start(HWND hwnd0, HWND hwnd1, HWND hwnd2, HWND hwnd3);
// Ends the event thread and deletes the renderers. Safe to call when not started.
void player_system_stop();
bool player_system_running();
// Recreates all four renderers after a lost device (main window's thread, on message 10007).
void renderers_reset();
// ClearSurfaces on every existing renderer.
void renderers_clear();

// Read-outs drawn on channel ch's pictures, from its next picture on (nullptr: none). It outlives
// renderer resets and clip changes; any thread.
void set_channel_overlay(int ch, std::shared_ptr<PictureOverlay> overlay);

// Which renderer player_system_start and renderers_reset create (the viewer installs the OpenGL
// one; tests and tools a headless one). Install before player_system_start.
void set_renderer_factory(RendererFactory factory);
// The display the surfaces are sized from (primary screen), read at the next player_system_start,
// and its depth in bits per pixel (used for RGB surfaces).
void set_display_size(int width, int height);
void set_display_depth(int bits);
// The modal box shown when the renderer cannot work at start-up. Default: an error trace line.
void set_message_box_handler(std::function<void(const char* text)> handler);

// Receiver of posted notifications instead of the window found by title (tests, tools);
// nullptr returns to the window found by title.
void set_notification_receiver(QObject* receiver);
// Observes every notification value on the posting thread, in addition to posting it (tools).
void set_notification_tap(std::function<void(UINT msg)> tap);
// Called on the event thread after every picture presented: channel, picture time and the
// difference video clock - master clock (s) at that moment.
using PresentObserver = std::function<void(int channel, double pts, double av_diff)>;
void set_present_observer(PresentObserver observer);

// The renderer hand-shake: runs fn on the channel's renderer unless it is locked (or missing).
// Returns true when fn ran. Any thread (capture, grab, redraw).
bool renderer_call(int channel, const std::function<void(IRenderable&)>& fn);
// The renderer object itself, for identity checks only (may be deleted by a reset at any time).
IRenderable* renderer_peek(int channel);

// ---------------------------------------------------------------------------------------------
// Players.

// Opens `filename` (relative names resolve against `folder`) on channel 0..3; audio only when
// audio_disable is 0. Null on failure. Channel 1 plays the file's second video stream.
VideoState* FFMPOpen(const char* filename, const char* folder, int audio_disable, int channel);
// One camera's file of one moment of a trip, placed on the trip's timeline. An empty path is a
// moment this camera has no file for.
struct TripPart {
  std::string path;
  int64_t start_us = 0;
  int64_t duration_us = 0;
};
// Opens a trip on a channel: the parts play as one clip whose times run from the first part's
// start, beginning at part `first` (or the first part after it that opens). The next part is opened
// ahead and its packets follow the current part's in the same queues and decoders, so pictures and
// sound go on across the boundary; a part that cannot be opened, or whose pictures another decoder
// would need, is passed with a trace line. Seeks and exact seeks cross parts. Null when no part from
// `first` on opens.
VideoState* FFMPOpenTrip(const std::vector<TripPart>& parts, int first, int audio_disable, int channel);
// The part of the trip whose picture is on show (the part being read before the first picture);
// -1 for a single file or no player.
int player_part(VideoState* is);
// The longest stretch of silence the sound device played for want of the clip's sound since the
// last call (µs), and starts over. Pauses, other speeds and the end of the sound do not count.
int64_t player_take_longest_silence_us(VideoState* is);
// Stops every thread of the player and frees it. Always returns, even with threads blocked.
void FFMPClose(VideoState* is);
// The open player of a channel, or null.
VideoState* player_for_channel(int channel);
// Number of video streams in a file; 0 when it cannot be opened.
int count_video_streams(const char* path);

void player_set_visible(VideoState* is, int visible);
void set_channel_offset(double seconds);

// Playback control.
void play(VideoState* is);
void pause(VideoState* is);
void step(VideoState* is);  // one more picture per call, stays paused
void toggle_pause(VideoState* is);
void set_speed(VideoState* is, double rate);
void set_volume(int volume);  // 0..128, process-wide; initially 125
int get_volume();
// Raw seek request in microseconds (ignored while one is pending).
void stream_seek(VideoState* is, int64_t pos_us);
// The window-level seek: keeps the target below the end in whole seconds, requests it and
// resumes audio output when the channel has sound.
void player_seek(VideoState* is, double seconds);
// A seek that shows the picture of that exact time (within half a picture) rather than the key
// picture before it: the pictures between are decoded and passed over. For stepping back.
void player_seek_exact(VideoState* is, double seconds);

// Readers.
double player_duration_seconds(VideoState* is);  // whole seconds; 0 when unknown or not open
int64_t player_duration_us(VideoState* is);      // 0 when unknown
bool player_has_input(VideoState* is);           // the read thread has not closed the file yet
double player_video_pts(VideoState* is);
double player_video_clock(VideoState* is);
// Time of the picture on show; -1 before the first and while a seek has shown nothing yet.
double player_shown_pts(VideoState* is);
// One picture's duration from the stream's frame rate (1/30 s when it has none).
double player_picture_duration(VideoState* is);
// Position as the seek bar shows it: video_pts while running, duration + 0.1 once ended, and one
// second more per call after the input was closed.
double player_position(VideoState* is);
// video_clock / duration; -1 once the channel stopped, without input or player.
double player_progress(VideoState* is);
// Coded size of the n-th video stream of the player's file (the last one when there are fewer).
bool player_video_size(VideoState* is, int n, int* w, int* h);
int player_channel(VideoState* is);
bool player_is_paused(VideoState* is);
double player_speed(VideoState* is);
int player_audio_stream(VideoState* is);  // -1 without sound
double clock_audio(VideoState* is);
double clock_video(VideoState* is);
double clock_external(VideoState* is);
double clock_master(VideoState* is);
int master_type(VideoState* is);  // 0 audio, 1 video, 2 external

struct PlayerCounters {
  int presented = 0;
  int early_drops = 0;
  int late_drops = 0;     // including the start-up drops
  int startup_drops = 0;  // the first pictures dropped at start (part of late_drops)
  int decoded = 0;          // pictures out of the decoder
  int64_t audio_bytes = 0;  // decoded sound handed to the device (silence not counted)
};
PlayerCounters player_counters(VideoState* is);

// ---------------------------------------------------------------------------------------------
// SEI user data (H.264 "user data unregistered", channel 0). The callback runs on the video
// thread with the byte count; the receiver copies the bytes with sei_copy.
using SeiCallback = void (*)(void* ctx, int count);
void set_sei_callback(SeiCallback fn, void* ctx);
// Copies min(len, 256) bytes of the last SEI payload; returns the count copied.
int sei_copy(int len, BYTE* out);

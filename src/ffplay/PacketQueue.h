// Packet queue between a read thread and a decoder: a linked list under a mutex and a condition.
//
// Nodes are recycled through a free list so a playing channel allocates no node per packet. The
// flush marker is a node flag (the decoder flushes its buffers when it takes one). Sizes count each
// packet's bytes plus kNodeOverhead, so an empty end-of-stream packet still counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}

class PacketQueue {
 public:
  static constexpr int kNodeOverhead = 80;

  PacketQueue() = default;
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Empties the queue, clears the stop flag and puts the flush marker first.
  void Init();
  // Takes the packet's reference (the packet is left blank). Negative when out of memory.
  int Put(AVPacket* pkt);
  void PutFlush();
  // An empty packet (end of stream) for the given stream.
  void PutEmpty(int stream_index);
  // 1 with a packet (*is_flush tells the marker apart), 0 when empty and not blocking, -1 once stopped.
  int Get(AVPacket* out, bool block, bool* is_flush);
  void Flush();
  // Wakes a blocked Get; every later Get returns -1 until Init.
  void Abort();

  bool Aborted() const { return abort_.load(); }
  int Count() const { return count_.load(); }
  int64_t Size() const { return size_.load(); }
  // True when the newest node is an empty end-of-stream packet.
  bool EndsWithEmpty() const;

 private:
  struct Node {
    AVPacket* pkt = nullptr;
    bool flush = false;
    Node* next = nullptr;
  };
  Node* TakeNode();  // under mutex_
  void Append(Node* n, int64_t bytes);
  void FlushLocked();

  mutable std::mutex mutex_;
  std::condition_variable cond_;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* free_ = nullptr;
  std::atomic<int> count_{0};
  std::atomic<int64_t> size_{0};
  std::atomic<bool> abort_{false};
};

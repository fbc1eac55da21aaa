/*
 * Nodes move between the live list (first_ to last_) and the free list: Put, PutFlush, PutEmpty
 * and Init take one through TakeNode and link it with Append, which wakes one waiting Get; Get
 * unlinks the head and returns it to the free list, and FlushLocked returns them all. Every public
 * call holds mutex_, and TakeNode, Append and FlushLocked rely on it being held. Nodes and their
 * packets are freed only in the destructor.
 */
#include "ffplay/PacketQueue.h"

#include <new>

// Flushing first moves queued nodes onto the free list, so this loop frees every node.
PacketQueue::~PacketQueue() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
  while (free_) {
    Node* n = free_;
    free_ = n->next;
    av_packet_free(&n->pkt);
    delete n;
  }
}

PacketQueue::Node* PacketQueue::TakeNode() {
  Node* n = free_;
  if (n) {
    free_ = n->next;
  } else {
    n = new (std::nothrow) Node;
    if (!n) return nullptr;
    n->pkt = av_packet_alloc();
    if (!n->pkt) {
      delete n;
      return nullptr;
    }
  }
  // A recycled node keeps its old link and flag, so both are reset.
  n->next = nullptr;
  n->flush = false;
  return n;
}

void PacketQueue::Append(Node* n, int64_t bytes) {
  if (last_)
    last_->next = n;
  else
    first_ = n;
  last_ = n;
  count_.fetch_add(1);
  // A flush or empty node appended with 0 bytes still adds 80; Get subtracts the same, since such
  // a node's packet has size 0.
  size_.fetch_add(bytes + kNodeOverhead);
  cond_.notify_one();
}

void PacketQueue::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
  abort_.store(false);
  if (Node* n = TakeNode()) {
    n->flush = true;
    Append(n, 0);
  }
}

int PacketQueue::Put(AVPacket* pkt) {
  std::lock_guard<std::mutex> lock(mutex_);
  Node* n = TakeNode();
  if (!n) {
    av_packet_unref(pkt);
    return AVERROR(ENOMEM);
  }
  av_packet_move_ref(n->pkt, pkt);
  // Packets from the demuxer are reference-counted already; anything else gets its own copy.
  if (n->pkt->data && !n->pkt->buf && av_packet_make_refcounted(n->pkt) < 0) {
    // The node goes straight back to the free list and the caller's packet is already blank.
    av_packet_unref(n->pkt);
    n->next = free_;
    free_ = n;
    return AVERROR(ENOMEM);
  }
  Append(n, n->pkt->size);
  return 0;
}

void PacketQueue::PutFlush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Node* n = TakeNode()) {
    n->flush = true;
    Append(n, 0);
  }
}

void PacketQueue::PutEmpty(int stream_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Node* n = TakeNode()) {
    n->pkt->stream_index = stream_index;
    Append(n, 0);
  }
}

bool PacketQueue::EndsWithEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_ && !last_->flush && last_->pkt->data == nullptr && last_->pkt->size == 0;
}

int PacketQueue::Get(AVPacket* out, bool block, bool* is_flush) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Checked before taking a node: packets queued at Abort stay until Init or Flush.
    if (abort_.load()) return -1;
    if (Node* n = first_) {
      first_ = n->next;
      if (!first_) last_ = nullptr;
      count_.fetch_sub(1);
      size_.fetch_sub(n->pkt->size + kNodeOverhead);
      *is_flush = n->flush;
      av_packet_move_ref(out, n->pkt);
      n->next = free_;
      free_ = n;
      return 1;
    }
    if (!block) return 0;
    // A wake with nothing queued loops back to check abort_ again.
    cond_.wait(lock);
  }
}

void PacketQueue::FlushLocked() {
  while (Node* n = first_) {
    first_ = n->next;
    av_packet_unref(n->pkt);
    n->next = free_;
    free_ = n;
  }
  last_ = nullptr;
  count_.store(0);
  size_.store(0);
}

void PacketQueue::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  FlushLocked();
}

void PacketQueue::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  abort_.store(true);
  cond_.notify_all();
}

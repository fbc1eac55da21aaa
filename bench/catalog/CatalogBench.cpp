// Catalogue speed: a card's worth of camera names added, then sorted by date and by name both ways.
// The straightforward linked list (walk on every Add, recursive exchange sort) runs alongside on
// a smaller card for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FileManage.h"

namespace {

// Front and rear files of consecutive one-minute moments, some of them event clips, in the
// shuffled order a directory listing may give.
std::vector<std::string> CameraPaths(int n) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int moment = i / 2;
    const char* kind = moment % 10 == 3 ? "EVGS" : moment % 25 == 7 ? "EVSW" : "NOML";
    const long t = moment * 60L;
    const int day = static_cast<int>(t / 86400), sec = static_cast<int>(t % 86400);
    char buf[96];
    std::snprintf(buf, sizeof buf, "/media/card/%s/%s%04d_%04d%02d%02d_%02d%02d%02d_%c.mp4", kind, kind,
                  moment % 10000, 2020 + day / 336, 1 + day / 28 % 12, 1 + day % 28, sec / 3600, sec / 60 % 60,
                  sec % 60, i % 2 ? 'r' : 'f');
    paths.emplace_back(buf);
  }
  std::shuffle(paths.begin(), paths.end(), std::mt19937(42));
  return paths;
}

void RunSequence(CFileManage& c, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) AddRecordingFile(c, p);
  benchmark::DoNotOptimize(c.begin());
  c.SortDescending(true);
  c.SortAscending(true);
  c.SortDescending(false);
  c.SortAscending(false);
}

// The whole sequence: every name offered, the catalogue read once in order (as the file list
// does), then the four sorts (the second of each key reverses the first, as a header click
// does). Emptying the catalogue is timed on its own below.
void BM_CatalogueAddAndSort(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CFileManage c;
    RunSequence(c, paths);
    benchmark::DoNotOptimize(c.GetCount());
    state.PauseTiming();
    c.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CatalogueAddAndSort)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CatalogueAddOnly(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CFileManage c;
    for (const std::string& p : paths) AddRecordingFile(c, p);
    benchmark::DoNotOptimize(c.begin());
    state.PauseTiming();
    c.RemoveAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CatalogueAddOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CatalogueSortsOnly(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  CFileManage c;
  for (const std::string& p : paths) AddRecordingFile(c, p);
  for (auto _ : state) {
    c.SortDescending(true);
    c.SortAscending(true);
    c.SortDescending(false);
    c.SortAscending(false);
  }
}
BENCHMARK(BM_CatalogueSortsOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each sort on another key than the one before, so none of them is a mere reversal.
void BM_CatalogueSortsAlternating(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  CFileManage c;
  for (const std::string& p : paths) AddRecordingFile(c, p);
  for (auto _ : state) {
    c.SortDescending(true);
    c.SortDescending(false);
    c.SortAscending(true);
    c.SortAscending(false);
  }
}
BENCHMARK(BM_CatalogueSortsAlternating)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CatalogueRemoveAll(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    CFileManage c;
    for (const std::string& p : paths) AddRecordingFile(c, p);
    state.ResumeTiming();
    c.RemoveAll();
  }
}
BENCHMARK(BM_CatalogueRemoveAll)->Arg(100000)->Unit(benchmark::kMillisecond);

// The linked list as first written: head and tail sentinels, a full walk for the duplicate check
// and another for the insertion point, and the recursive exchange sort (one level per record).
class ListCatalogue {
 public:
  struct Node {
    RecordingFile rec;
    Node* prev = nullptr;
    Node* next = nullptr;
  };
  using Compare = bool (*)(const Node*, const Node*);

  ListCatalogue() { m_head.next = &m_tail; m_tail.prev = &m_head; }
  ~ListCatalogue() {
    for (Node* n = m_head.next; n != &m_tail;) {
      Node* next = n->next;
      delete n;
      n = next;
    }
  }
  Node* GetFileDataNode(const std::string& path) {
    for (Node* n = m_head.next; n != &m_tail; n = n->next)
      if (n->rec.path == path) return n;
    return nullptr;
  }
  int Add(RecordingFile rec) {
    if (GetFileDataNode(rec.path)) return 0;
    Node* node = new Node{std::move(rec)};
    Node* at = m_head.next;
    while (at != &m_tail && !(at->rec.fileName <= node->rec.fileName)) at = at->next;
    node->prev = at->prev;
    node->next = at;
    at->prev->next = node;
    at->prev = node;
    return 1;
  }
  bool Sort(Compare c) {
    if (m_head.next == &m_tail) return false;
    m_compare = c;
    SortRange(m_head.next, m_tail.prev);
    return true;
  }
  static std::string DateKey(const Node* n) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s_%s", n->rec.date.c_str(), n->rec.timeLabel.c_str());
    return buf;
  }
  static bool DateGreater(const Node* a, const Node* b) { return DateKey(a) > DateKey(b); }
  static bool DateLess(const Node* a, const Node* b) { return DateKey(a) < DateKey(b); }
  static bool TimeGreater(const Node* a, const Node* b) { return a->rec.timeLabel > b->rec.timeLabel; }
  static bool TimeLess(const Node* a, const Node* b) { return a->rec.timeLabel < b->rec.timeLabel; }

 private:
  void SortRange(Node* f, Node* l) {
    if (f == l) return;
    for (Node* c = f->next;; c = c->next) {
      if (m_compare(f, c)) std::swap(f->rec, c->rec);
      if (c == l) break;
    }
    std::swap(f->rec, l->rec);
    if (l->prev != f->prev) SortRange(f, l->prev);
  }

  Node m_head, m_tail;
  Compare m_compare = nullptr;
};

void BM_LinkedListAddAndSort(benchmark::State& state) {
  const auto paths = CameraPaths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ListCatalogue c;
    for (const std::string& p : paths)
      if (auto rec = MakeRecordingFile(p)) c.Add(std::move(*rec));
    c.Sort(&ListCatalogue::DateGreater);
    c.Sort(&ListCatalogue::DateLess);
    c.Sort(&ListCatalogue::TimeGreater);
    c.Sort(&ListCatalogue::TimeLess);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinkedListAddAndSort)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#include "FileManage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "CameraRecord.h"
#include "platform/Trace.h"

namespace {

// ASCII only: the camera writes ASCII names, and bytes of other encodings must pass unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// The camera's name form, matched with the C library's own rules on purpose: widths, signs and
// leading blanks are accepted exactly as the camera software accepts them.
constexpr const char* kNameForm = "%4c%04d_%04d%02d%02d_%02d%02d%02d_%2c";

// Appends v as printf's "%0<width>d" would: the sign first, then zeros up to the width.
void AppendZeroPadded(std::string& out, int v, int width) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out += '-';
  for (int len = n + (v < 0); len < width; ++len) out += '0';
  while (n) out += digits[--n];
}

}  // namespace

std::string_view FileNamePart(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && path[i - 1] != '/' && path[i - 1] != '\\') --i;
  return path.substr(i);
}

std::optional<RecordingFile> MakeRecordingFile(const std::string& path) {
  const std::string name(FileNamePart(path));
  char kind[5] = {};
  char camera[3] = {};
  int seq = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int converted = std::sscanf(name.c_str(), kNameForm, kind, &seq, &year, &month, &day, &hour,
                                    &minute, &second, camera);
  if (converted < 9) return std::nullopt;

  RecordingFile rec;
  rec.path = path;
  // A name that ends right after the first camera character still counts as matched; the code is
  // then that one character (the buffer is a C string).
  rec.cameraCode = Lowered(std::string_view(camera, camera[1] ? 2 : 1));
  rec.fileName = Lowered(name);
  rec.kind.assign(kind, 4);
  for (char& c : rec.kind) c = AsciiUpper(c);

  // "%04d.%02d.%02d" and "%02d:%02d:%02d_%04d_%s", formatted by hand: this runs once per file of a scan.
  rec.date.reserve(10);
  AppendZeroPadded(rec.date, year, 4);
  rec.date += '.';
  AppendZeroPadded(rec.date, month, 2);
  rec.date += '.';
  AppendZeroPadded(rec.date, day, 2);
  rec.timeLabel.reserve(16);
  AppendZeroPadded(rec.timeLabel, hour, 2);
  rec.timeLabel += ':';
  AppendZeroPadded(rec.timeLabel, minute, 2);
  rec.timeLabel += ':';
  AppendZeroPadded(rec.timeLabel, second, 2);
  rec.timeLabel += '_';
  AppendZeroPadded(rec.timeLabel, seq, 4);
  rec.timeLabel += '_';
  // "fr" stays "fr"; a single-letter code ("F.", "FR") shows its first letter only.
  rec.timeLabel += camera[0];
  if (camera[1] == 'r') rec.timeLabel += 'r';

  // The group key ends before the separator that precedes the camera character. The search is
  // for its last occurrence, case-sensitive, in the lower-cased name before its extension: camera
  // "4" of "_4.mp4" would otherwise be the extension's, and never join its moment.
  const size_t dot = rec.fileName.rfind('.');
  const size_t p = rec.fileName.rfind(camera[0], dot == std::string::npos || dot == 0 ? std::string::npos : dot - 1);
  if (p != std::string::npos && p >= 1) rec.groupKey = rec.fileName.substr(0, p - 1);
  return rec;
}

void AddRecordingFile(CFileManage& catalogue, const std::string& path) {
  if (auto rec = MakeRecordingFile(path)) catalogue.Add(std::move(*rec));
  else if (auto other = cameras::MakeOtherRecord(path)) catalogue.Add(std::move(*other));
}

namespace {

// Sort keys are compared through their first 32 bytes packed into integers (big-endian, zero
// padded): that covers a whole date-and-time key, so comparisons rarely touch the records. Equal
// prefixes fall back to the whole key. Byte-wise, like memcmp.
struct Prefix {
  std::uint64_t w[4] = {};
};

struct Joined {
  std::string_view part[3];
};

Prefix MakePrefix(const Joined& key) {
  unsigned char buf[32] = {};
  size_t n = 0;
  for (std::string_view part : key.part) {
    const size_t k = std::min(part.size(), sizeof buf - n);
    if (k) std::memcpy(buf + n, part.data(), k);
    n += k;
  }
  Prefix p;
  for (int i = 0; i < 32; ++i) p.w[i / 8] = (p.w[i / 8] << 8) | buf[i];
  return p;
}

// Compares the concatenations of the parts without building them.
int CompareJoined(const Joined& a, const Joined& b) {
  size_t ia = 0, oa = 0, ib = 0, ob = 0;
  for (;;) {
    while (ia < 3 && oa == a.part[ia].size()) ++ia, oa = 0;
    while (ib < 3 && ob == b.part[ib].size()) ++ib, ob = 0;
    if (ia == 3 || ib == 3) return (ia == 3 ? 0 : 1) - (ib == 3 ? 0 : 1);
    const size_t n = std::min(a.part[ia].size() - oa, b.part[ib].size() - ob);
    if (const int c = std::memcmp(a.part[ia].data() + oa, b.part[ib].data() + ob, n)) return c;
    oa += n;
    ob += n;
  }
}

int ComparePrefix(const Prefix& a, const Prefix& b) {
  for (int i = 0; i < 4; ++i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

}  // namespace

CFileManage::~CFileManage() { FreeAll(); }

void CFileManage::Init() {}

void CFileManage::FreeAll() {
  m_order.clear();
  m_pending.clear();
  m_free.clear();
  m_deadInOrder = 0;
  m_byPath.clear();
  m_chunks.clear();
  m_chunkUsed = 0;
  m_nameOrdered = true;
  m_sortedBy = SortedBy::kNone;
  m_anyOtherCamera = false;
}

CFileManage::Node* CFileManage::NewNode() {
  if (!m_free.empty()) {
    Node* n = m_free.back();
    m_free.pop_back();
    return n;
  }
  if (m_chunks.empty() || m_chunkUsed == m_chunks.back().size) {
    // Chunks grow from a handful of records to a few thousand.
    const size_t size = m_chunks.empty() ? 16 : std::min<size_t>(m_chunks.back().size * 2, 4096);
    m_chunks.push_back({std::make_unique<Node[]>(size), size});
    m_chunkUsed = 0;
  }
  return &m_chunks.back().nodes[m_chunkUsed++];
}

CFileManage::Node* CFileManage::LiveNode(const RecordingFile* p) const {
  if (!p) return nullptr;
  const auto addr = reinterpret_cast<std::uintptr_t>(p);
  for (const Chunk& c : m_chunks) {
    const auto base = reinterpret_cast<std::uintptr_t>(static_cast<const RecordingFile*>(&c.nodes[0]));
    if (addr < base || addr >= base + c.size * sizeof(Node) || (addr - base) % sizeof(Node) != 0) continue;
    Node* n = &c.nodes[(addr - base) / sizeof(Node)];
    // A slot of ours; it holds a record only if the index knows this very node.
    const auto found = m_byPath.find(std::string_view(n->path));
    return !n->dead && found != m_byPath.end() && *found == n ? n : nullptr;
  }
  return nullptr;
}

void CFileManage::RecycleNode(Node* n) const {
  static_cast<RecordingFile&>(*n) = RecordingFile();
  n->dead = false;
  m_free.push_back(n);
}

void CFileManage::Reserve(size_t more) {
  m_byPath.reserve(m_byPath.size() + more);
  m_pending.reserve(m_pending.size() + more);
}

int CFileManage::Add(RecordingFile record) {
  Node* n = NewNode();
  static_cast<RecordingFile&>(*n) = std::move(record);
  if (!m_byPath.insert(n).second) {
    RecycleNode(n);
    return 0;
  }
  n->seq = m_nextSeq++;
  m_sortedBy = SortedBy::kNone;
  if (IsOtherCamera(*n)) m_anyOtherCamera = true;
  if (m_nameOrdered) {
    m_pending.push_back(n);
  } else {
    Settle();
    const auto at = std::find_if(m_order.begin(), m_order.end(),
                                 [&](const Node* o) { return o->fileName <= n->fileName; });
    m_order.insert(at, n);
  }
  return 1;
}

void CFileManage::Settle() const {
  if (m_deadInOrder) {
    const auto drop = [this](Node* n) {
      if (!n->dead) return false;
      RecycleNode(n);
      return true;
    };
    m_order.erase(std::remove_if(m_order.begin(), m_order.end(), drop), m_order.end());
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), drop), m_pending.end());
    m_deadInOrder = 0;
  }
  if (m_pending.empty()) return;

  // New records: descending name, the newer one first among equal names.
  struct Keyed {
    Prefix prefix;
    Node* node;
  };
  std::vector<Keyed> added;
  added.reserve(m_pending.size());
  for (Node* n : m_pending) added.push_back({MakePrefix({n->fileName}), n});
  std::sort(added.begin(), added.end(), [](const Keyed& a, const Keyed& b) {
    int c = ComparePrefix(a.prefix, b.prefix);
    if (c == 0) c = a.node->fileName.compare(b.node->fileName);
    return c != 0 ? c > 0 : a.node->seq > b.node->seq;
  });

  // Each goes before the first record whose name is <= its own; the positions only grow.
  std::vector<Node*> merged;
  merged.reserve(m_order.size() + added.size());
  auto from = m_order.begin();
  for (const Keyed& k : added) {
    const std::string& name = k.node->fileName;
    const auto at = std::partition_point(from, m_order.end(), [&](const Node* o) { return o->fileName > name; });
    merged.insert(merged.end(), from, at);
    merged.push_back(k.node);
    from = at;
  }
  merged.insert(merged.end(), from, m_order.end());
  m_order.swap(merged);
  m_pending.clear();
}

const RecordingFile* CFileManage::GetFileDataNode(const std::string& path) const {
  const auto found = m_byPath.find(std::string_view(path));
  return found == m_byPath.end() ? nullptr : *found;
}

void CFileManage::DelSrtNode(const RecordingFile* node) {
  Node* n = LiveNode(node);
  if (!n) return;
  TRACE("delete node: %s\n", n->path.c_str());
  m_byPath.erase(n);
  // Recycled on the next settle, so deleting many rows one after another stays linear.
  n->dead = true;
  ++m_deadInOrder;
  if (m_byPath.empty()) FreeAll();
}

void CFileManage::DelFileDataNode(const std::string& path) {
  const RecordingFile* node = GetFileDataNode(path);
  if (!node) {
    TRACE_ERR("GetFileDataNode failed: '%s'\n", path.c_str());
    return;
  }
  DelSrtNode(node);
}

void CFileManage::RemoveAll() { FreeAll(); }

bool CFileManage::SortDescending(bool byDate) { return Sort(byDate, true); }
bool CFileManage::SortAscending(bool byDate) { return Sort(byDate, false); }

bool CFileManage::Sort(bool byDate, bool descending) {
  if (GetCount() == 0) return false;
  Settle();

  // A header click flips the direction of the order already shown; equal keys may come out in
  // any order, so reversing is a correct sort.
  const SortedBy key = byDate ? SortedBy::kDate : SortedBy::kTime;
  // (Not with other cameras' sets, whose files keep their channel order in both directions.)
  if (m_sortedBy == key && !m_anyOtherCamera) {
    if (m_sortedDescending != descending) {
      std::reverse(m_order.begin(), m_order.end());
      m_sortedDescending = descending;
      CheckNameOrder();
    }
    return true;
  }

  // A set's files share the leading part of their labels; that part is the key, and within it the
  // files keep their channel order (front first) whichever way the list runs.
  const auto keyOf = [byDate](const Node* n) {
    const std::string_view label =
        n->momentLen ? std::string_view(n->timeLabel).substr(0, n->momentLen) : std::string_view(n->timeLabel);
    return byDate ? Joined{{n->date, "_", label}} : Joined{{label}};
  };
  const auto channelRank = [](const Node* n) { return n->channel < 0 ? 99 : n->channel; };
  struct Keyed {
    Prefix prefix;
    Node* node;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(m_order.size());
  for (size_t i = 0; i < m_order.size(); ++i) {
    // The records lie scattered in memory; asking for the next ones early hides most of the wait.
    if (i + 8 < m_order.size()) __builtin_prefetch(m_order[i + 8]);
    keyed.push_back({MakePrefix(keyOf(m_order[i])), m_order[i]});
  }
  const auto compare = [&](const Keyed& a, const Keyed& b) {
    const int c = ComparePrefix(a.prefix, b.prefix);
    return c != 0 ? c : CompareJoined(keyOf(a.node), keyOf(b.node));
  };
  const auto sameKeyBefore = [&](const Keyed& a, const Keyed& b) {
    if (!m_anyOtherCamera) return false;
    const int ra = channelRank(a.node), rb = channelRank(b.node);
    return ra != rb ? ra < rb : a.node->timeLabel < b.node->timeLabel;
  };
  if (descending)
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      const int c = compare(a, b);
      return c != 0 ? c > 0 : sameKeyBefore(a, b);
    });
  else
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      const int c = compare(a, b);
      return c != 0 ? c < 0 : sameKeyBefore(a, b);
    });

  for (size_t i = 0; i < keyed.size(); ++i) m_order[i] = keyed[i].node;
  m_sortedBy = key;
  m_sortedDescending = descending;
  CheckNameOrder();
  return true;
}

// After a sort, new records can be merged in later only if the order is still by name.
void CFileManage::CheckNameOrder() {
  m_nameOrdered = std::adjacent_find(m_order.begin(), m_order.end(), [](const Node* a, const Node* b) {
                    return a->fileName < b->fileName;
                  }) == m_order.end();
}

void CFileManage::ToggleDateSort() {
  m_dateSortDesc ^= 1;
  m_dateSortDesc ? SortDescending(true) : SortAscending(true);
}

void CFileManage::ToggleTimeSort() {
  m_timeSortDesc ^= 1;
  m_timeSortDesc ? SortDescending(false) : SortAscending(false);
}

std::array<std::string, 4> CFileManage::GetGroupFiles(const std::string& groupKey, const std::string& fileName,
                                                      const std::string& kind, int* count) const {
  Settle();
  // Other cameras' sets are keyed by folder and moment (their keys hold a '/').
  if (groupKey.find('/') != std::string::npos) return GetCameraSetFiles(groupKey, fileName, kind, count);

  std::array<std::string, 4> candPath, candName;
  int mode = 0;  // 0 unset, 1 single file, 2 front/rear, 4 four channels
  int found = 0;

  for (const Node* n : m_order) {
    const RecordingFile& r = *n;
    if (r.groupKey != groupKey || r.kind != kind) continue;
    // A name without a moment (an upper-case camera letter gives no groupKey) is a moment of its own.
    if (groupKey.empty()) {
      if (r.fileName != fileName) continue;
      candPath[0] = r.path;
      candName[0] = r.fileName;
      mode = 1;
      found = 1;
      break;
    }
    // A one-letter camera name reads as the letter and the extension's dot ("f."): the letter decides,
    // or the front and rear files of one moment would never play together.
    std::string_view c = r.cameraCode;
    if (c.size() == 2 && c[1] == '.') c = c.substr(0, 1);
    int slot = -1, slotMode = 0;
    if (c == "F" || c == "f") slot = 0, slotMode = 2;
    else if (c == "R" || c == "r") slot = 1, slotMode = 2;
    else if (c == "1") slot = 0, slotMode = 4;
    else if (c == "2") slot = 1, slotMode = 4;
    else if (c == "3") slot = 2, slotMode = 4;
    else if (c == "4") slot = 3, slotMode = 4;
    if (slot >= 0) {
      if (mode == 0) mode = slotMode;
      candPath[slot] = r.path;
      candName[slot] = r.fileName;
      ++found;
      continue;
    }
    // Any other camera code: the first such record of the group decides on its own.
    mode = 1;
    if (r.fileName == fileName) candPath[0] = r.path;
    candName[0] = r.fileName;
    found = 1;
    break;
  }

  std::array<std::string, 4> result;
  int n = 0;
  if ((mode == 2 && found == 2) || (mode == 4 && found == 4)) {
    for (int i = 0; i < mode; ++i)
      if (!candPath[i].empty()) result[n++] = candPath[i];
  } else {
    for (int i = 0; i < 4; ++i)
      if (!candName[i].empty() && candName[i] == fileName) {
        result[0] = candPath[i];
        n = 1;
        break;
      }
  }
  // The walk above can miss the selected file itself (another record of its moment stopped the walk
  // or took its candidate place); a listed clip must still play, so it then comes back alone.
  if (n == 0) {
    for (const Node* node : m_order)
      if (node->groupKey == groupKey && node->kind == kind && node->fileName == fileName) {
        result[0] = node->path;
        n = 1;
        break;
      }
  }
  if (count) *count = n;
  return result;
}

std::vector<const RecordingFile*> CFileManage::GetRecords() const {
  Settle();
  std::vector<const RecordingFile*> out;
  out.reserve(m_order.size());
  for (const Node* n : m_order) out.push_back(n);
  return out;
}

std::array<std::string, 4> CFileManage::GetCameraSetFiles(const std::string& groupKey, const std::string& fileName,
                                                          const std::string& kind, int* count) const {
  // Settled by GetGroupFiles, its only caller.
  std::array<std::string, 4> result;
  int n = 0;
  const Node* selected = nullptr;
  const Node* byChannel[4] = {};
  for (const Node* node : m_order) {
    if (node->groupKey != groupKey || node->kind != kind) continue;
    if (node->fileName == fileName && !selected) selected = node;
    // The first file of each camera; a second one of the same moment (a low-quality copy) plays alone.
    if (node->channel >= 0 && node->channel < 4 && !byChannel[node->channel]) byChannel[node->channel] = node;
  }
  if (selected) {
    result[0] = selected->path;
    n = 1;
    const bool inSet = selected->channel >= 0 && selected->channel < 4 && byChannel[selected->channel] == selected;
    if (inSet && selected->fourChannel) {
      if (byChannel[0] && byChannel[1] && byChannel[2] && byChannel[3]) {
        for (int ch = 0; ch < 4; ++ch) result[static_cast<size_t>(ch)] = byChannel[ch]->path;
        n = 4;
      }
    } else if (inSet) {
      // Front and rear; the interior camera takes the second channel when there is no rear one.
      const Node* second = byChannel[1] ? byChannel[1] : byChannel[2];
      if (byChannel[0] && second && (selected == byChannel[0] || selected == second)) {
        result[0] = byChannel[0]->path;
        result[1] = second->path;
        n = 2;
      }
    }
  }
  if (count) *count = n;
  return result;
}

#include "FileManage.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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

}  // namespace

std::string_view FileNamePart(std::string_view path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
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

  // Every field is at most four characters wide, so these fit with room to spare.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", year, month, day);
  rec.date = buf;

  // "fr" stays "fr"; a single-letter code ("F.", "FR") shows its first letter only.
  std::string cameraText(1, camera[0]);
  if (camera[1] == 'r') cameraText += 'r';
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d_%04d_", hour, minute, second, seq);
  rec.timeLabel = buf + cameraText;

  // The group key ends before the separator that precedes the camera character. The search is
  // for its last occurrence, case-sensitive, in the lower-cased name.
  const size_t p = rec.fileName.rfind(camera[0]);
  if (p != std::string::npos && p >= 1) rec.groupKey = rec.fileName.substr(0, p - 1);
  return rec;
}

void AddRecordingFile(CFileManage& catalogue, const std::string& path) {
  if (auto rec = MakeRecordingFile(path)) catalogue.Add(std::move(*rec));
}

CFileManage::~CFileManage() { RemoveAll(); }

void CFileManage::Init() {}

int CFileManage::Add(RecordingFile record) {
  if (m_byPath.count(record.path)) return 0;

  // Before the first record whose name is <= the new one: ahead of equal names.
  NodeList::iterator pos = m_nodes.end();
  NameIndex::iterator hint = m_byName.end();
  if (m_nameOrdered) {
    hint = m_byName.lower_bound(std::string_view(record.fileName));
    if (hint != m_byName.end()) pos = hint->second;
  } else {
    pos = std::find_if(m_nodes.begin(), m_nodes.end(),
                       [&](const Node& n) { return n.rec.fileName <= record.fileName; });
  }

  const auto it = m_nodes.emplace(pos, Node{std::move(record), {}});
  if (m_nameOrdered) it->nameIt = m_byName.emplace_hint(hint, std::string_view(it->rec.fileName), it);
  m_byPath.emplace(std::string_view(it->rec.path), it);
  m_byNode.emplace(&it->rec, it);
  return 1;
}

const RecordingFile* CFileManage::GetFileDataNode(const std::string& path) const {
  const auto found = m_byPath.find(std::string_view(path));
  return found == m_byPath.end() ? nullptr : &found->second->rec;
}

void CFileManage::Erase(NodeList::iterator it) {
  if (m_nameOrdered) m_byName.erase(it->nameIt);
  m_byPath.erase(std::string_view(it->rec.path));
  m_byNode.erase(&it->rec);
  m_nodes.erase(it);
  if (m_nodes.empty()) {
    m_byName.clear();
    m_nameOrdered = true;
  }
}

void CFileManage::DelSrtNode(const RecordingFile* node) {
  const auto found = m_byNode.find(node);
  if (found == m_byNode.end()) return;
  TRACE("delete node: %s\n", node->path.c_str());
  Erase(found->second);
}

void CFileManage::DelFileDataNode(const std::string& path) {
  const RecordingFile* node = GetFileDataNode(path);
  if (!node) {
    TRACE_ERR("GetFileDataNode failed: '%s'\n", path.c_str());
    return;
  }
  DelSrtNode(node);
}

void CFileManage::RemoveAll() {
  m_byName.clear();
  m_byPath.clear();
  m_byNode.clear();
  m_nodes.clear();
  m_nameOrdered = true;
}

bool CFileManage::SortDescending(bool byDate) { return Sort(byDate, true); }
bool CFileManage::SortAscending(bool byDate) { return Sort(byDate, false); }

bool CFileManage::Sort(bool byDate, bool descending) {
  if (m_nodes.empty()) return false;

  std::vector<std::string> dateKeys;  // "date_timeLabel", built once per record, not per comparison
  if (byDate) {
    dateKeys.reserve(m_nodes.size());
    for (const Node& n : m_nodes) dateKeys.push_back(n.rec.date + "_" + n.rec.timeLabel);
  }
  std::vector<std::pair<std::string_view, NodeList::iterator>> keyed;
  keyed.reserve(m_nodes.size());
  size_t i = 0;
  for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it, ++i)
    keyed.emplace_back(byDate ? std::string_view(dateKeys[i]) : std::string_view(it->rec.timeLabel), it);

  if (descending)
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  else
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Relink in the new order; records stay where they are in memory.
  for (const auto& k : keyed) m_nodes.splice(m_nodes.end(), m_nodes, k.second);
  RebuildNameIndexIfOrdered();
  return true;
}

void CFileManage::RebuildNameIndexIfOrdered() {
  m_byName.clear();
  const auto unordered = std::adjacent_find(m_nodes.begin(), m_nodes.end(), [](const Node& a, const Node& b) {
    return a.rec.fileName < b.rec.fileName;
  });
  m_nameOrdered = unordered == m_nodes.end();
  if (!m_nameOrdered) return;
  for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
    it->nameIt = m_byName.emplace_hint(m_byName.end(), std::string_view(it->rec.fileName), it);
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
  std::array<std::string, 4> candPath, candName;
  int mode = 0;  // 0 unset, 1 single file, 2 front/rear, 4 four channels
  int found = 0;

  for (const Node& n : m_nodes) {
    const RecordingFile& r = n.rec;
    if (r.groupKey != groupKey || r.kind != kind) continue;
    const std::string& c = r.cameraCode;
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
  if (count) *count = n;
  return result;
}

std::vector<const RecordingFile*> CFileManage::GetRecords() const {
  std::vector<const RecordingFile*> out;
  out.reserve(m_nodes.size());
  for (const Node& n : m_nodes) out.push_back(&n.rec);
  return out;
}

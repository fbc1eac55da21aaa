// The clip catalogue: records built from camera file names, kept in order for the file list.
//
// Camera names look like "NOML0012_20200131_235959_f.mp4": kind, sequence number, date, time and
// the camera characters. Anything else is left out of the catalogue without a word.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_set>
#include <vector>

// One catalogued clip. Built once from its name and never changed afterwards.
struct RecordingFile {
  std::string path;        // full path as offered
  std::string kind;        // four kind characters, upper-cased ("NOML", "EVGS", "EVSW", ...)
  std::string date;        // "yyyy.mm.dd"
  std::string timeLabel;   // "hh:mm:ss_ssss_<camera text>"
  std::string fileName;    // the name after the last '/' or '\', lower-cased
  std::string cameraCode;  // the two camera characters, lower-cased ("f." for a one-letter code)
  int reserved = 0;        // shown in the list's hidden column; always 0
  std::string groupKey;    // lower-cased name up to the camera field; empty when not found

  // Other cameras' clips (BlackVue, Tesla, ..., any other video); the card's own names leave these
  // as they are. Their kind is "Normal", "Event", "Parking" or "Manual", their groupKey names the
  // set folder and the moment (it always holds a '/', which a name-derived key never does).
  // (Both name static texts of the camera tables.)
  std::string_view family;    // "BlackVue", "Tesla", ..., "Video"; empty for the card's own names
  std::string_view position;  // "front", "rear", "interior", Tesla's "back", "left_repeater", ...
  int channel = 0;         // place in its set: 0 front, 1 rear/back, 2 interior or left repeater,
                           // 3 right repeater; -1 listed with the set but played alone
  bool fourChannel = false;      // the set plays as four channels (Tesla)
  unsigned short momentLen = 0;  // timeLabel's leading part shared by the set (0: the whole label)
  double eventOffset = -1;       // seconds from the clip's start to its event, -1 when unknown
  std::string eventReason;       // why the camera kept the clip, when it says
};

// True for a record of another camera (or any other video) rather than of the card's own names.
inline bool IsOtherCamera(const RecordingFile& r) { return !r.family.empty(); }

// The file name part of a path: the text after the last '/' or '\' (the whole path without one).
std::string_view FileNamePart(std::string_view path);

// Parses a camera file name; nullopt when the name does not have the accepted form.
std::optional<RecordingFile> MakeRecordingFile(const std::string& path);

class CFileManage;

// Offers a path to the catalogue: a camera name is added (a duplicate path is refused),
// any other name is ignored.
void AddRecordingFile(CFileManage& catalogue, const std::string& path);

// The catalogue. Records live in stable storage: a `const RecordingFile*` handed out stays valid
// (and keeps pointing at the same record) across Add, sorts and other deletions, until that record
// is deleted or the catalogue emptied. Iterators are invalidated by any change. One thread only.
class CFileManage {
  struct Node : RecordingFile {
    unsigned long long seq = 0;  // order of Add, newest highest
    bool dead = false;           // deleted; recycled when the order is next settled
  };
  // The path index holds the records themselves and is searched by path text.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
    size_t operator()(const Node* n) const { return (*this)(std::string_view(n->path)); }
  };
  struct PathEq {
    using is_transparent = void;
    static std::string_view P(std::string_view s) { return s; }
    static std::string_view P(const Node* n) { return n->path; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return P(a) == P(b); }
  };

 public:
  CFileManage() = default;
  ~CFileManage();
  CFileManage(const CFileManage&) = delete;
  CFileManage& operator=(const CFileManage&) = delete;

  // Kept for callers written against the list with sentinels; the catalogue is ready at construction.
  void Init();

  // Inserts a copy before the first record whose fileName is <= the new one (byte-wise), so the
  // catalogue stays in descending fileName order with a new record ahead of equal names.
  // 0 when a record with the same path is already there (nothing changes), else 1.
  int Add(RecordingFile record);

  int GetCount() const { return static_cast<int>(m_byPath.size()); }

  // Room for `more` records about to be added (a whole card's scan), so the path index is not
  // rebuilt again and again while they come in. Changes nothing else.
  void Reserve(size_t more);

  // The record with exactly this path, or nullptr.
  const RecordingFile* GetFileDataNode(const std::string& path) const;

  // Removes the record if it is one of ours; a pointer that is not is ignored (never dereferenced).
  void DelSrtNode(const RecordingFile* node);
  void DeleteNode(const RecordingFile* node) { DelSrtNode(node); }
  void DelFileDataNode(const std::string& path);
  void RemoveAll();

  // byDate: by date + "_" + timeLabel; otherwise by timeLabel. Byte-wise; records with equal keys
  // come out in no promised order. false (and nothing changes) when the catalogue is empty.
  bool SortDescending(bool byDate);
  bool SortAscending(bool byDate);
  // Flip the direction and sort: now 1 gives descending, now 0 ascending. Both start at 0.
  void ToggleDateSort();
  void ToggleTimeSort();
  int DateSortToggle() const { return m_dateSortDesc; }
  int TimeSortToggle() const { return m_timeSortDesc; }

  // The files of one moment: front and rear when the group holds exactly those two, four channels
  // when it holds exactly four, otherwise the selected file alone (nothing only when it is not
  // catalogued under that group and kind). *count gets the number of paths filled from index 0.
  std::array<std::string, 4> GetGroupFiles(const std::string& groupKey, const std::string& fileName,
                                           const std::string& kind, int* count) const;

  // An other camera's set: front and rear (or interior) as two channels, Tesla's front, back, left
  // and right repeater as four when all four are there; otherwise, and for the files that play
  // alone (pillars, a third camera), the selected file.
  std::array<std::string, 4> GetCameraSetFiles(const std::string& groupKey, const std::string& fileName,
                                               const std::string& kind, int* count) const;

  // Iteration in catalogue order.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = RecordingFile;
    using difference_type = std::ptrdiff_t;
    using pointer = const RecordingFile*;
    using reference = const RecordingFile&;
    const_iterator() = default;
    reference operator*() const { return **m_it; }
    pointer operator->() const { return *m_it; }
    const_iterator& operator++() { ++m_it; return *this; }
    const_iterator operator++(int) { auto t = *this; ++m_it; return t; }
    const_iterator& operator--() { --m_it; return *this; }
    const_iterator operator--(int) { auto t = *this; --m_it; return t; }
    bool operator==(const const_iterator& o) const { return m_it == o.m_it; }
    bool operator!=(const const_iterator& o) const { return m_it != o.m_it; }

   private:
    friend class CFileManage;
    explicit const_iterator(std::vector<Node*>::const_iterator it) : m_it(it) {}
    std::vector<Node*>::const_iterator m_it;
  };
  const_iterator begin() const { Settle(); return const_iterator(m_order.cbegin()); }
  const_iterator end() const { Settle(); return const_iterator(m_order.cend()); }

  // Every record in catalogue order (the file list's rows).
  std::vector<const RecordingFile*> GetRecords() const;

 private:
  // Brings m_order up to date: frees deleted records and merges the records added since.
  void Settle() const;
  bool Sort(bool byDate, bool descending);
  void CheckNameOrder();
  void FreeAll();
  Node* NewNode();
  Node* LiveNode(const RecordingFile* p) const;
  void RecycleNode(Node* n) const;

  // Catalogue order. While m_nameOrdered (descending fileName, newer ahead of equal names) new
  // records wait in m_pending and are merged in one pass when the order is next needed, so a scan
  // costs O(n log n). After a sort has put another order in place, Add inserts directly, walking
  // the order for the first name <= the new one, exactly as "before the first such record" says.
  mutable std::vector<Node*> m_order;
  mutable std::vector<Node*> m_pending;
  mutable size_t m_deadInOrder = 0;
  bool m_nameOrdered = true;
  // The key and direction of the last sort, while nothing has been added since (deleting keeps a
  // sorted order sorted): sorting again is then nothing to do, or a reversal for the other direction.
  enum class SortedBy { kNone, kDate, kTime };
  SortedBy m_sortedBy = SortedBy::kNone;
  bool m_sortedDescending = false;
  bool m_anyOtherCamera = false;  // an other camera's record was added since the catalogue was last empty
  unsigned long long m_nextSeq = 0;
  std::unordered_set<Node*, PathHash, PathEq> m_byPath;  // live records
  // Records are carved from chunks and recycled, which keeps a scan and RemoveAll cheap, and lets
  // a pointer from outside be recognised by its address before it is ever dereferenced.
  struct Chunk {
    std::unique_ptr<Node[]> nodes;
    size_t size;
  };
  std::vector<Chunk> m_chunks;
  size_t m_chunkUsed = 0;
  mutable std::vector<Node*> m_free;
  int m_dateSortDesc = 0;
  int m_timeSortDesc = 0;
};

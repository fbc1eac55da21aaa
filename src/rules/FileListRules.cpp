/*
 * Hit zones and popup rectangles of the file list header, laid out at fixed offsets from the
 * client's right and top edges. Also the filter's item list, built from the kinds seen in the
 * files, sort toggling, filtering, the choice of current item after removal, and the root folder
 * under which a file's copies are checked.
 */
#include "rules/FileListRules.h"

#include <iterator>

namespace filelist {

namespace {
// From (left, top) to (right, bottom), right and bottom exclusive.
QRect Span(int l, int t, int r, int b) { return QRect(QPoint(l, t), QSize(r - l, b - t)); }
}  // namespace

// With the client at (0, 0) and 1000 wide, kind covers x 693..773, date 774..854 and name
// 857..992, all for y 377..399.
HeaderZones HeaderHotZones(const QRect& client) {
  const int R = client.x() + client.width();
  const int T = client.y();
  HeaderZones z;
  z.kind = Span(R - 307, T + 377, R - 226, T + 400);
  z.date = z.kind.translated(81, 0);
  const int bl = z.date.x(), br = z.date.x() + z.date.width();
  z.name = Span(bl + 83, T + 377, br + 138, T + 400);
  return z;
}

// Kind is tested first, then date, then name; a point in none of them gives kNone.
Zone HeaderZoneAt(const QRect& client, const QPoint& p) {
  const HeaderZones z = HeaderHotZones(client);
  if (z.kind.contains(p)) return Zone::kKind;
  if (z.date.contains(p)) return Zone::kDate;
  if (z.name.contains(p)) return Zone::kName;
  return Zone::kNone;
}

namespace {
constexpr int kFilterItemHeight = 23;
constexpr int kMaxFilterItems = 1 + 3 + 4;
// Items beyond kFilterListPlainItems raise the list's top by 23 px each, counting at most eight
// items.
int ExtraHeight(int items) {
  if (items > kMaxFilterItems) items = kMaxFilterItems;
  return items > kFilterListPlainItems ? (items - kFilterListPlainItems) * kFilterItemHeight : 0;
}
}  // namespace

// Only the top moves with the item count; the bottom stays at 371.
QRect FilterListRectFromZone(const QRect& client, int items) {
  const int R = client.x() + client.width();
  const int T = client.y();
  return Span(R - 306, T + 279 - ExtraHeight(items), R - 225, T + 371);
}

QRect FilterListRectFromHeader(int clientRightOnScreen, int items) {
  return Span(clientRightOnScreen - 306, 255 - ExtraHeight(items), clientRightOnScreen - 225, 371);
}

// Own-camera kinds only set one flag, and other-camera kinds that are not in kOtherKinds are
// ignored.
void KindsPresent::Note(std::string_view kind, bool otherCamera) {
  if (!otherCamera) {
    own = true;
    return;
  }
  for (size_t i = 0; i < 4; ++i)
    if (kind == kOtherKinds[i]) other[i] = true;
}

std::vector<std::string> FilterItemsFor(const KindsPresent& kinds) {
  bool anyOther = false;
  for (bool k : kinds.other) anyOther = anyOther || k;
  // The own-camera items are listed when own files were seen, and also when no other kind was. If
  // only one other kind was seen, the list is "all" plus that kind.
  std::vector<std::string> items{kFilterAll};
  if (kinds.own || !anyOther)
    for (size_t i = 1; i < std::size(kFilterItems); ++i) items.emplace_back(kFilterItems[i]);
  for (size_t i = 0; i < 4; ++i)
    if (kinds.other[i]) items.emplace_back(kOtherKinds[i]);
  return items;
}

// Each call toggles the chosen column and sorts descending when the new toggle is 1. Options other
// than 0 and 1 give an invalid plan with both toggles unchanged.
SortPlan PlanSort(int option, int dateToggle, int nameToggle) {
  SortPlan p;
  p.dateToggle = dateToggle;
  p.nameToggle = nameToggle;
  if (option == 0) {
    p.valid = true;
    p.byDate = true;
    p.dateToggle = dateToggle ? 0 : 1;
    p.descending = p.dateToggle == 1;
  } else if (option == 1) {
    p.valid = true;
    p.byDate = false;
    p.nameToggle = nameToggle ? 0 : 1;
    p.descending = p.nameToggle == 1;
  }
  return p;
}

bool PassesFilter(std::string_view kind, bool allKinds, std::string_view filter) {
  return allKinds || kind == filter;
}

// Removing item 2 with 5 left keeps index 2, so the next item takes its place. Removing the last
// one, index 5 with 5 left, gives 4.
int CurrentAfterRemoval(int removed, int remaining) {
  if (remaining <= 0) return -1;
  if (removed < 0) return 0;
  return removed < remaining ? removed : remaining - 1;
}

// The opened folder is returned only when the path lies strictly below it. "/a/b" under "/a" gives
// "/a", while "/ab/c" under "/a" falls back to "/ab". A name without '/' gives ".".
std::string GuardRoot(const std::string& path, const std::string& openedFolder) {
  std::string opened = openedFolder;
  while (opened.size() > 1 && opened.back() == '/') opened.pop_back();
  if (!opened.empty() && path.size() > opened.size() + 1 && path.compare(0, opened.size(), opened) == 0 &&
      (path[opened.size()] == '/' || opened == "/"))
    return opened;
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace filelist

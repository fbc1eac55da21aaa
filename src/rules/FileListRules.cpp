#include "rules/FileListRules.h"

namespace filelist {

namespace {
// From (left, top) to (right, bottom), right and bottom exclusive.
QRect Span(int l, int t, int r, int b) { return QRect(QPoint(l, t), QSize(r - l, b - t)); }
}  // namespace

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

Zone HeaderZoneAt(const QRect& client, const QPoint& p) {
  const HeaderZones z = HeaderHotZones(client);
  if (z.kind.contains(p)) return Zone::kKind;
  if (z.date.contains(p)) return Zone::kDate;
  if (z.name.contains(p)) return Zone::kName;
  return Zone::kNone;
}

QRect FilterListRectFromZone(const QRect& client) {
  const int R = client.x() + client.width();
  const int T = client.y();
  return Span(R - 306, T + 279, R - 225, T + 371);
}

QRect FilterListRectFromHeader(int clientRightOnScreen) {
  return Span(clientRightOnScreen - 306, 255, clientRightOnScreen - 225, 371);
}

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

int CurrentAfterRemoval(int removed, int remaining) {
  if (remaining <= 0) return -1;
  if (removed < 0) return 0;
  return removed < remaining ? removed : remaining - 1;
}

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

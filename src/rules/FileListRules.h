// The file list panel's decisions: the header's hot zones and where the filter list opens, what a
// sort request does with the two toggles, which rows a filter keeps and which row is current after
// rows are removed.
//
// Pure functions over plain values. Rectangles are QRect in the main window's client coordinates,
// with exclusive right/bottom edges (a point on the right or bottom edge is outside).
#pragma once

#include <QPoint>
#include <QRect>
#include <string>
#include <string>
#include <string_view>
#include <vector>

namespace filelist {

// The kind filter's items, in the filter list's order; "ALL" shows every kind.
constexpr const char* kFilterItems[] = {"ALL", "NOML", "EVGS", "EVSW"};
constexpr const char* kFilterAll = "ALL";
// The last item: the card's events (the events view) instead of clips.
constexpr const char* kFilterEvents = "Events";
// Other cameras' kinds, in the order the filter offers them.
constexpr const char* kOtherKinds[] = {"Normal", "Event", "Parking", "Manual"};

// The kinds a catalogue holds, noted record by record.
struct KindsPresent {
  bool own = false;               // a clip named the card's way
  bool other[4] = {};             // kOtherKinds held by other cameras' clips
  void Note(std::string_view kind, bool otherCamera);
};
// The filter's items: "ALL"; "NOML", "EVGS", "EVSW" unless only other cameras' clips are listed;
// then the other cameras' kinds the catalogue holds. An empty catalogue gets the card's four.
std::vector<std::string> FilterItemsFor(const KindsPresent& kinds);
// Items the filter list shows without growing.
constexpr int kFilterListPlainItems = 4;

// The three header hot zones over columns 0 (kind), 1 (date) and 2 (name) for a client rectangle.
struct HeaderZones {
  QRect kind, date, name;
};
HeaderZones HeaderHotZones(const QRect& client);

enum class Zone { kNone, kKind, kDate, kName };
Zone HeaderZoneAt(const QRect& client, const QPoint& point);

// Where the filter list opens from a press on the kind zone (client coordinates). A list of more
// than four items grows upwards, one item height (23) each, from the same bottom edge.
QRect FilterListRectFromZone(const QRect& client, int items = kFilterListPlainItems);
// Where it opens from a header click that reached the list: screen x from the client's right edge
// in screen coordinates, fixed screen y 255..371 (growing upwards as above).
QRect FilterListRectFromHeader(int clientRightOnScreen, int items = kFilterListPlainItems);

// A sort request (WM_USER_SORT_FILE_LIST's wParam) against the toggles.
struct SortPlan {
  bool valid = false;      // an unknown option sorts nothing
  bool byDate = false;     // date-and-time key, else the name (time label) key
  bool descending = false;
  int dateToggle = 0;      // the toggles after the request
  int nameToggle = 1;
};
SortPlan PlanSort(int option, int dateToggle, int nameToggle);

// Whether a record of `kind` shows under the filter.
bool PassesFilter(std::string_view kind, bool allKinds, std::string_view filter);

// The current row after removing row `removed` that was current, with `remaining` rows left:
// the row now at that index, the last row when it was the last, -1 when the list is empty.
int CurrentAfterRemoval(int removed, int remaining);

// The folder a catalogued file must stay inside when it is read or deleted: the folder the user
// opened for a file found there (its path starts with that folder), else the file's own folder (a
// file the user dropped or named himself). Texts as given; links are resolved by the guard later.
std::string GuardRoot(const std::string& path, const std::string& openedFolder);

}  // namespace filelist

// The kind filter on a list that holds other cameras' clips: which items it offers and how the
// filter list grows to show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/FileListRules.h"

using namespace filelist;

namespace {

using Items = std::vector<std::string>;

TEST(FilterItems, OfferTheKindsTheListHolds) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> records;  // kind, another camera's
    Items items;
  };
  const Case cases[] = {
      {"empty list: the card's own filter", {}, {"ALL", "NOML", "EVGS", "EVSW"}},
      {"the card's own names only", {{"NOML", false}, {"EVGS", false}}, {"ALL", "NOML", "EVGS", "EVSW"}},
      {"a Tesla card", {{"Normal", true}, {"Event", true}, {"Normal", true}}, {"ALL", "Normal", "Event"}},
      {"kinds in their own order", {{"Manual", true}, {"Parking", true}, {"Normal", true}},
       {"ALL", "Normal", "Parking", "Manual"}},
      {"both", {{"EVSW", false}, {"Event", true}},
       {"ALL", "NOML", "EVGS", "EVSW", "Event"}},
      {"a kind no camera gives is no item", {{"Odd", true}}, {"ALL", "NOML", "EVGS", "EVSW"}},
  };
  for (const Case& c : cases) {
    KindsPresent kinds;
    for (const auto& [kind, other] : c.records) kinds.Note(kind, other);
    EXPECT_EQ(FilterItemsFor(kinds), c.items) << c.what;
  }
}

TEST(FilterItems, TheListGrowsUpwardsBeyondFourItems) {
  const QRect client(0, 0, 1170, 800);
  EXPECT_EQ(FilterListRectFromZone(client, 4), FilterListRectFromZone(client));
  EXPECT_EQ(FilterListRectFromZone(client, 3), FilterListRectFromZone(client));
  EXPECT_EQ(FilterListRectFromZone(client, 6), QRect(QPoint(864, 279 - 46), QSize(81, 92 + 46)));
  EXPECT_EQ(FilterListRectFromHeader(1500, 8), QRect(QPoint(1194, 255 - 92), QSize(81, 116 + 92)));
  // No list longer than every kind there is.
  EXPECT_EQ(FilterListRectFromHeader(1500, 1000), FilterListRectFromHeader(1500, 8));
}

}  // namespace

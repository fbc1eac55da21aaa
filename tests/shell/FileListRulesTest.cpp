/*
 * Checks the file list's pure rules: where the header's kind, date and name hot zones lie for a
 * client rectangle, how date and name sorts flip, the kind filter, and which row is current after
 * a removal.
 */
#include "rules/FileListRules.h"

#include <gtest/gtest.h>

using namespace filelist;

namespace {

TEST(HeaderZones, ThreeZonesOverTheColumnsForAClient) {
  const QRect client(0, 0, 1170, 800);  // R = 1170
  const HeaderZones z = HeaderHotZones(client);
  // The zones hang from the right edge: kind starts at 1170 - 307 = 863, date at 863 + 81 = 944,
  // name at 1027, all 23 high from y 377.
  EXPECT_EQ(z.kind, QRect(QPoint(863, 377), QSize(81, 23)));
  EXPECT_EQ(z.date, QRect(QPoint(944, 377), QSize(81, 23)));
  EXPECT_EQ(z.name, QRect(QPoint(1027, 377), QSize(136, 23)));  // B.left + 83 .. B.right + 138

  // Edges are inclusive: kind spans x 863 to 943 and y 377 to 399, and x 1025 and 1026, between
  // date and name, belong to no zone.
  struct Case {
    QPoint p;
    Zone zone;
  } cases[] = {
      {{863, 377}, Zone::kKind}, {{943, 399}, Zone::kKind}, {{944, 377}, Zone::kDate},
      {{1024, 390}, Zone::kDate}, {{1025, 390}, Zone::kNone}, {{1027, 390}, Zone::kName},
      {{1162, 399}, Zone::kName}, {{1163, 390}, Zone::kNone}, {{900, 400}, Zone::kNone},
      {{900, 376}, Zone::kNone}, {{862, 390}, Zone::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderZoneAt(client, c.p), c.zone) << c.p.x() << "," << c.p.y();
}

TEST(HeaderZones, FollowTheRightEdgeAndTop) {
  const HeaderZones wide = HeaderHotZones(QRect(0, 0, 1920, 1040));
  EXPECT_EQ(wide.kind.topLeft(), QPoint(1613, 377));
  const HeaderZones moved = HeaderHotZones(QRect(10, 20, 1170, 800));
  // Moving the client by (10, 20) moves the zone alike: 10 + 1170 - 307 = 873 and 20 + 377 = 397.
  EXPECT_EQ(moved.kind.topLeft(), QPoint(873, 397));
  EXPECT_EQ(FilterListRectFromZone(QRect(0, 0, 1170, 800)), QRect(QPoint(864, 279), QSize(81, 92)));
  EXPECT_EQ(FilterListRectFromHeader(1500), QRect(QPoint(1194, 255), QSize(81, 116)));
}

TEST(SortPlan, DateFlipsFromStartUpNameStartsAscending) {
  // Start-up posts a date sort with toggles (0, 1): newest first; then oldest; then newest.
  SortPlan p = PlanSort(0, 0, 1);
  EXPECT_TRUE(p.valid);
  EXPECT_TRUE(p.byDate);
  EXPECT_TRUE(p.descending);
  p = PlanSort(0, p.dateToggle, p.nameToggle);
  EXPECT_FALSE(p.descending);
  p = PlanSort(0, p.dateToggle, p.nameToggle);
  EXPECT_TRUE(p.descending);
  EXPECT_EQ(p.nameToggle, 1);  // untouched by date sorts

  p = PlanSort(1, p.dateToggle, p.nameToggle);
  EXPECT_FALSE(p.byDate);
  EXPECT_FALSE(p.descending);  // the first name sort is ascending
  p = PlanSort(1, p.dateToggle, p.nameToggle);
  EXPECT_TRUE(p.descending);

  // An unknown sort kind is refused and hands back its toggles unchanged.
  const SortPlan bad = PlanSort(7, 1, 0);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.dateToggle, 1);
  EXPECT_EQ(bad.nameToggle, 0);
}

TEST(Filter, AllKindsOrExactKind) {
  EXPECT_TRUE(PassesFilter("EVGS", true, "ALL"));
  EXPECT_TRUE(PassesFilter("EVGS", false, "EVGS"));
  EXPECT_FALSE(PassesFilter("NOML", false, "EVGS"));
  EXPECT_FALSE(PassesFilter("evgs", false, "EVGS"));
}

TEST(CurrentAfterRemoval, SameIndexLastRowOrNone) {
  struct Case {
    int removed, remaining, current;
  } cases[] = {{2, 5, 2}, {5, 5, 4}, {0, 0, -1}, {0, 3, 0}, {9, 3, 2}};
  // The removed index stays current while rows remain there, else the last row is taken, so 9 with
  // 3 left gives 2; nothing left gives -1.
  for (const auto& c : cases) EXPECT_EQ(CurrentAfterRemoval(c.removed, c.remaining), c.current) << c.removed;
}

}  // namespace

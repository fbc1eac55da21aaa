/*
 * Tests CFileManage, the catalogue of RecordingFile records. Add keeps descending file name order:
 * it puts each record before the first one whose name is less than or equal to it, and it refuses
 * a path that is already present. A sort orders records by date joined with time label, or by time
 * label alone, in either direction, and each of the two toggles flips its own direction before it
 * sorts. Deletion by node or by path writes to the trace sink, and records keep their addresses
 * through adds and sorts. Group look-ups gather the files of one moment by group key, kind and
 * camera code, and a seeded random run checks the whole catalogue against a plain vector model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "FileManage.h"
#include "platform/Trace.h"

namespace {

// Builds a record with only the fields the catalogue reads; kind defaults to NOML and the other
// fields to empty.
RecordingFile Rec(const std::string& path, const std::string& fileName, const std::string& date = "",
                  const std::string& timeLabel = "", const std::string& kind = "NOML",
                  const std::string& cameraCode = "", const std::string& groupKey = "") {
  RecordingFile r;
  r.path = path;
  r.fileName = fileName;
  r.date = date;
  r.timeLabel = timeLabel;
  r.kind = kind;
  r.cameraCode = cameraCode;
  r.groupKey = groupKey;
  return r;
}

// prefix + number (built by appending; GCC 12 warns falsely about "literal" + std::string).
std::string Numbered(const char* prefix, long n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

// The catalogue's iteration order, which is the list order that every test compares.
std::vector<std::string> Paths(const CFileManage& c) {
  std::vector<std::string> out;
  for (const RecordingFile& r : c) out.push_back(r.path);
  return out;
}

using Strings = std::vector<std::string>;

TEST(FileManageAdd, KeepsDescendingFileNameOrder) {
  CFileManage c;
  c.Init();
  // Add returns 1 when the record is inserted.
  EXPECT_EQ(c.Add(Rec("/x/b.mp4", "b.mp4")), 1);
  EXPECT_EQ(c.Add(Rec("/x/a.mp4", "a.mp4")), 1);
  EXPECT_EQ(c.Add(Rec("/x/c.mp4", "c.mp4")), 1);
  EXPECT_EQ(Paths(c), (Strings{"/x/c.mp4", "/x/b.mp4", "/x/a.mp4"}));
  EXPECT_EQ(c.GetCount(), 3);
}

TEST(FileManageAdd, NewRecordGoesAheadOfEqualNames) {
  CFileManage c;
  c.Add(Rec("/1/b.mp4", "b.mp4"));
  c.Add(Rec("/0/c.mp4", "c.mp4"));
  c.Add(Rec("/0/a.mp4", "a.mp4"));
  c.Add(Rec("/2/b.mp4", "b.mp4"));
  c.Add(Rec("/3/b.mp4", "b.mp4"));
  // Each later b goes before the first name <= "b", which is the earlier b, so equal names end up
  // newest first.
  EXPECT_EQ(Paths(c), (Strings{"/0/c.mp4", "/3/b.mp4", "/2/b.mp4", "/1/b.mp4", "/0/a.mp4"}));
}

TEST(FileManageAdd, DuplicatePathIsRefusedAndTheFirstRecordKept) {
  CFileManage c;
  EXPECT_EQ(c.Add(Rec("/x/a.mp4", "a.mp4", "2020.01.01")), 1);
  // A repeated path returns 0 whatever the other fields hold, and the first record's date stays.
  EXPECT_EQ(c.Add(Rec("/x/a.mp4", "z.mp4", "2021.01.01")), 0);
  ASSERT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetFileDataNode("/x/a.mp4")->date, "2020.01.01");
  // Path comparison is exact: another letter case is another file.
  EXPECT_EQ(c.Add(Rec("/x/A.mp4", "a.mp4")), 1);
  EXPECT_EQ(c.GetFileDataNode("/X/a.mp4"), nullptr);
}

// Records whose sort keys are all distinct, so every order below is fully determined.
class FileManageSort : public ::testing::Test {
 protected:
  void SetUp() override {
    c.Add(Rec("p1", "noml0001", "2020.01.01", "23:59:59_0001_f"));
    c.Add(Rec("p2", "noml0002", "2020.01.02", "00:00:00_0002_f"));
    c.Add(Rec("p3", "evgs0003", "2019.12.31", "12:00:00_0003_f"));
    c.Add(Rec("p4", "noml0004", "2020.01.01", "09:00:00_0004_f"));
  }
  CFileManage c;
};

struct SortCase {
  bool descending;
  bool byDate;
  Strings expected;
};

TEST_F(FileManageSort, EachDirectionAndKey) {
  // Date key (date, then time label) descending: p2 2020.01.02, p1 2020.01.01 23:59, p4 2020.01.01
  // 09:00, p3 2019.12.31. Time label key descending: p1 23:59, p3 12:00, p4 09:00, p2 00:00. The
  // ascending rows are these reversed.
  const SortCase cases[] = {
      {true, true, {"p2", "p1", "p4", "p3"}},
      {false, true, {"p3", "p4", "p1", "p2"}},
      {true, false, {"p1", "p3", "p4", "p2"}},
      {false, false, {"p2", "p4", "p3", "p1"}},
  };
  for (const SortCase& sc : cases) {
    SCOPED_TRACE(testing::Message() << "descending=" << sc.descending << " byDate=" << sc.byDate);
    // Sorting a non-empty catalogue returns true.
    EXPECT_TRUE(sc.descending ? c.SortDescending(sc.byDate) : c.SortAscending(sc.byDate));
    EXPECT_EQ(Paths(c), sc.expected);
  }
}

TEST_F(FileManageSort, DateKeyJoinsDateAndTimeLabel) {
  // "2020.01.01_23:59:59..." sorts before "2020.01.02_00:00:00...": the date leads.
  CFileManage d;
  d.Add(Rec("late", "a", "2020.01.01", "23:59:59_0001_f"));
  d.Add(Rec("next", "b", "2020.01.02", "00:00:00_0002_f"));
  d.SortAscending(true);
  EXPECT_EQ(Paths(d), (Strings{"late", "next"}));
  // By time label alone "00:00..." comes before "23:59...", so the two orders differ and show
  // which key was used.
  d.SortAscending(false);
  EXPECT_EQ(Paths(d), (Strings{"next", "late"}));
}

TEST_F(FileManageSort, TogglesFlipTheirOwnDirection) {
  // Both toggles start at 0.
  EXPECT_EQ(c.DateSortToggle(), 0);
  c.ToggleDateSort();  // now 1: newest first
  EXPECT_EQ(Paths(c), (Strings{"p2", "p1", "p4", "p3"}));
  c.ToggleTimeSort();  // its own toggle, now 1: descending
  EXPECT_EQ(Paths(c), (Strings{"p1", "p3", "p4", "p2"}));
  c.ToggleDateSort();  // back to 0: oldest first
  EXPECT_EQ(Paths(c), (Strings{"p3", "p4", "p1", "p2"}));
  c.ToggleTimeSort();
  EXPECT_EQ(Paths(c), (Strings{"p2", "p4", "p3", "p1"}));
  EXPECT_EQ(c.DateSortToggle(), 0);
  EXPECT_EQ(c.TimeSortToggle(), 0);
}

TEST(FileManageSortEmpty, ReturnsFalse) {
  CFileManage c;
  // Sorting an empty catalogue returns false, and a toggle on it adds nothing.
  EXPECT_FALSE(c.SortDescending(true));
  EXPECT_FALSE(c.SortAscending(false));
  c.ToggleDateSort();
  EXPECT_EQ(c.GetCount(), 0);
}

TEST(FileManageSortTies, EqualKeysStayTogetherInKeyOrder) {
  CFileManage c;
  for (int i = 0; i < 50; ++i)
    c.Add(Rec(Numbered("p", i), Numbered("n", i), Numbered("2020.01.0", i % 3), "t"));
  c.SortDescending(true);
  std::vector<std::string> dates;
  for (const RecordingFile& r : c) dates.push_back(r.date);
  // The dates are ascending when read backwards, which means they are non-increasing when read
  // forwards.
  EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend()));
  EXPECT_EQ(c.GetCount(), 50);
}

TEST_F(FileManageSort, RecordsKeepTheirAddressesAcrossAddAndSorts) {
  const RecordingFile* p3 = c.GetFileDataNode("p3");
  ASSERT_NE(p3, nullptr);
  // 100 adds and two sorts happen around the record whose address was taken, and the checks below
  // read through that pointer.
  for (int i = 0; i < 100; ++i) c.Add(Rec(Numbered("q", i), Numbered("x", i), "2021.01.01", "t"));
  c.SortDescending(true);
  c.SortAscending(false);
  EXPECT_EQ(c.GetFileDataNode("p3"), p3);
  EXPECT_EQ(p3->path, "p3");
  EXPECT_EQ(p3->timeLabel, "12:00:00_0003_f");
  const auto rows = c.GetRecords();
  // GetRecords hands out the same pointers that the look-up returns.
  EXPECT_NE(std::find(rows.begin(), rows.end(), p3), rows.end());
}

TEST_F(FileManageSort, AddAfterASortInsertsBeforeTheFirstNameNotAboveIt) {
  c.SortAscending(true);  // p3 evgs0003, p4 noml0004, p1 noml0001, p2 noml0002
  c.Add(Rec("n", "noml0003"));
  // The first record whose name is <= "noml0003" in the current order is p3.
  EXPECT_EQ(Paths(c), (Strings{"n", "p3", "p4", "p1", "p2"}));
  // For noml0005, the first name <= it is now n (noml0003) at the head, so m goes first.
  c.Add(Rec("m", "noml0005"));
  EXPECT_EQ(Paths(c), (Strings{"m", "n", "p3", "p4", "p1", "p2"}));
  // noml0004 passes m (noml0005) and stops at n (noml0003).
  c.Add(Rec("q", "noml0004"));
  EXPECT_EQ(Paths(c), (Strings{"m", "q", "n", "p3", "p4", "p1", "p2"}));
  // No name is <= "a", so the record goes to the end.
  c.Add(Rec("z", "a"));
  EXPECT_EQ(Paths(c), (Strings{"m", "q", "n", "p3", "p4", "p1", "p2", "z"}));
}

// Collects every trace message the catalogue emits while a FileManageDelete test runs.
std::vector<std::string> g_trace;
void Capture(const char* text, size_t length) { g_trace.emplace_back(text, length); }

class FileManageDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    ::setenv("OVRANO_TRACE", "1", 1);
    // The switch is reloaded after the variable is set, so tracing is on during the test.
    ovrano::TraceReloadSwitch();
    ovrano::SetTraceSink(&Capture);
    // After these adds the list order is d, c, b, a.
    for (const char* n : {"a", "b", "c", "d"}) c.Add(Rec(std::string("/x/") + n, n));
  }
  void TearDown() override {
    // The sink is detached first, and then the switch is reloaded with the variable gone, so later
    // tests write nothing into g_trace.
    ovrano::SetTraceSink(nullptr);
    ::unsetenv("OVRANO_TRACE");
    ovrano::TraceReloadSwitch();
  }
  CFileManage c;
};

TEST_F(FileManageDelete, ByNodeAndByPath) {
  c.DeleteNode(c.GetFileDataNode("/x/c"));
  EXPECT_EQ(Paths(c), (Strings{"/x/d", "/x/b", "/x/a"}));
  ASSERT_EQ(g_trace.size(), 1u);
  EXPECT_NE(g_trace[0].find("delete node: /x/c\n"), std::string::npos) << g_trace[0];

  c.DelFileDataNode("/x/a");
  EXPECT_EQ(Paths(c), (Strings{"/x/d", "/x/b"}));
  // A row's pointer that was deleted already is ignored, before and after the order is read.
  const RecordingFile* d = c.GetFileDataNode("/x/d");
  c.DeleteNode(d);
  c.DeleteNode(d);
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_EQ(Paths(c), (Strings{"/x/b"}));
  // Three messages: c, a and the first deletion of d; the second deletion of d leaves no trace.
  EXPECT_EQ(g_trace.size(), 3u);
  // d goes back to the head, since no name is greater.
  c.Add(Rec("/x/d", "d"));
  // The order index still works after deletions.
  c.Add(Rec("/y/c", "c"));
  c.Add(Rec("/y/a", "a"));
  EXPECT_EQ(Paths(c), (Strings{"/x/d", "/y/c", "/x/b", "/y/a"}));
}

TEST_F(FileManageDelete, UnknownPathOrForeignNodeChangesNothing) {
  c.DelFileDataNode("/x/zz");
  ASSERT_EQ(g_trace.size(), 1u);
  EXPECT_NE(g_trace[0].find("<CFileManage::DelFileDataNode>*ERR* GetFileDataNode failed: '/x/zz'\n"),
            std::string::npos)
      << g_trace[0];

  // A copy has the same path but a different address, so it must not be taken for the catalogue's
  // own record.
  RecordingFile lookalike = *c.GetFileDataNode("/x/b");  // same path, not ours
  c.DeleteNode(&lookalike);
  c.DeleteNode(nullptr);
  // An address inside one of our records is not a record either.
  c.DeleteNode(reinterpret_cast<const RecordingFile*>(&c.GetFileDataNode("/x/b")->kind));
  EXPECT_EQ(c.GetCount(), 4);
  // Only the unknown path's error was traced; the ignored pointers leave no message.
  EXPECT_EQ(g_trace.size(), 1u);
}

TEST_F(FileManageDelete, RemoveAllEmptiesAndTheCatalogueStaysUsable) {
  // Sorting first checks that RemoveAll also clears a sorted catalogue.
  c.SortAscending(true);
  c.RemoveAll();
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.begin(), c.end());
  EXPECT_EQ(c.GetFileDataNode("/x/a"), nullptr);
  c.Add(Rec("/x/a", "a"));
  c.Add(Rec("/x/b", "b"));
  EXPECT_EQ(Paths(c), (Strings{"/x/b", "/x/a"}));
}

// Against a plain list that inserts exactly as described (walk to the first name <= the new one),
// through random adds, deletions and sorts; sort keys are unique so every order is determined.
TEST(FileManageModel, MatchesTheStraightforwardListThroughAddsDeletesAndSorts) {
  // The seed is fixed, so a failure at the printed step number can be reproduced.
  std::mt19937 rng(12345);
  CFileManage c;
  std::vector<RecordingFile> model;
  int nextKey = 0;
  auto pathsOf = [](const std::vector<RecordingFile>& v) {
    Strings out;
    for (const auto& r : v) out.push_back(r.path);
    return out;
  };
  for (int step = 0; step < 3000; ++step) {
    // Out of 20 outcomes: 14 add, 3 delete, 2 sort, and 1 clears the catalogue one time in ten,
    // which is on average 1 step in 200.
    const int op = static_cast<int>(rng() % 20);
    if (op < 14) {
      // Few distinct names, so equal names are common; some duplicate paths too.
      const std::string name = Numbered("n", rng() % 40);
      const std::string path = Numbered("/p/", rng() % 400);
      char key[16];
      // Keys are zero-padded to 8 digits so that string order equals numeric order; for example,
      // nextKey 2 gives 2*7919 = 15838, written "00015838".
      std::snprintf(key, sizeof key, "%08d", nextKey++ * 7919 % 100003);
      // The key serves as both date and time label, so sorting by either key gives the same order,
      // and the model sorts by date in both cases.
      RecordingFile r = Rec(path, name, key, key);
      const bool dup = std::any_of(model.begin(), model.end(), [&](const auto& m) { return m.path == path; });
      ASSERT_EQ(c.Add(r), dup ? 0 : 1);
      if (!dup) {
        // Insert before the first name <= the new one, or at the end if there is none; this is the
        // rule Add is checked against.
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.fileName <= name; });
        model.insert(at, r);
      }
    } else if (op < 17) {
      if (model.empty()) continue;
      const size_t i = rng() % model.size();
      // Half the deletions go by path and half by the node pointer from a look-up.
      if (rng() % 2) c.DelFileDataNode(model[i].path);
      else c.DeleteNode(c.GetFileDataNode(model[i].path));
      model.erase(model.begin() + static_cast<long>(i));
    } else if (op < 19) {
      const bool byDate = rng() % 2, desc = rng() % 2;
      desc ? c.SortDescending(byDate) : c.SortAscending(byDate);
      std::sort(model.begin(), model.end(), [&](const auto& a, const auto& b) {
        return desc ? a.date > b.date : a.date < b.date;
      });
    } else {
      if (rng() % 10 == 0) {
        c.RemoveAll();
        model.clear();
      }
    }
    // Reading now and then, so that several adds and deletions pile up between reads.
    ASSERT_EQ(c.GetCount(), static_cast<int>(model.size()));
    if (rng() % 8 == 0) {
      ASSERT_EQ(Paths(c), pathsOf(model)) << "step " << step;
    }
  }
  EXPECT_EQ(Paths(c), pathsOf(model));
}

// Group look-ups use records with the camera codes that select each branch.
class GroupFiles : public ::testing::Test {
 protected:
  // fileName equals the path, so list order is descending path; kind and group default to NOML and
  // g.
  void Add(const std::string& path, const std::string& code, const std::string& kind = "NOML",
           const std::string& group = "g") {
    c.Add(Rec(path, path, "", "", kind, code, group));
  }
  // Asks for the chosen record's group and returns its first count names; the result has four
  // slots, and every slot past count must be empty.
  Strings Group(const std::string& path) {
    const RecordingFile* r = c.GetFileDataNode(path);
    EXPECT_NE(r, nullptr);
    int count = -1;
    const auto files = c.GetGroupFiles(r->groupKey, r->fileName, r->kind, &count);
    Strings out(files.begin(), files.begin() + std::clamp(count, 0, 4));
    for (int i = std::max(count, 0); i < 4; ++i) EXPECT_EQ(files[i], "") << i;
    return out;
  }
  CFileManage c;
};

TEST_F(GroupFiles, FrontAndRearComeFrontFirstWhicheverIsChosen) {
  Add("a_f", "f");
  Add("z_r", "r");  // ahead of a_f in the list
  Add("other_f", "f", "NOML", "h");
  EXPECT_EQ(Group("a_f"), (Strings{"a_f", "z_r"}));
  // other_f belongs to group h and is left out; the front comes first whichever side is chosen.
  EXPECT_EQ(Group("z_r"), (Strings{"a_f", "z_r"}));
}

TEST_F(GroupFiles, UpperCaseCodesCountAsFrontAndRear) {
  Add("a_F", "F");
  Add("b_R", "R");
  EXPECT_EQ(Group("b_R"), (Strings{"a_F", "b_R"}));
}

TEST_F(GroupFiles, OtherKindOrGroupIsNotPartOfTheMoment) {
  Add("a_f", "f");
  // b_r differs by kind and c_r by group, so a_f finds no rear and each file plays alone.
  Add("b_r", "r", "EVGS");
  Add("c_r", "r", "NOML", "g2");
  EXPECT_EQ(Group("a_f"), (Strings{"a_f"}));
  EXPECT_EQ(Group("b_r"), (Strings{"b_r"}));
}

TEST_F(GroupFiles, ThreeFrontOrRearFilesGiveTheChosenOneAlone) {
  Add("a_f", "f");
  Add("b_r", "r");
  Add("c_f", "f");
  EXPECT_EQ(Group("b_r"), (Strings{"b_r"}));
  // List order is c_f, b_r, a_f: a_f replaced c_f as the front candidate, yet c_f still plays alone.
  EXPECT_EQ(Group("a_f"), (Strings{"a_f"}));
  EXPECT_EQ(Group("c_f"), (Strings{"c_f"}));
}

TEST_F(GroupFiles, FourChannelsInChannelOrder) {
  Add("a_3", "3");
  Add("b_1", "1");
  Add("c_4", "4");
  Add("d_2", "2");
  // The list order is d_2, c_4, b_1, a_3, but the result follows the camera digit instead.
  EXPECT_EQ(Group("c_4"), (Strings{"b_1", "d_2", "a_3", "c_4"}));
}

TEST_F(GroupFiles, ThreeOfFourChannelsGiveTheChosenOneAlone) {
  Add("a_1", "1");
  Add("b_2", "2");
  Add("c_3", "3");
  // Three channels out of four do not form a moment.
  EXPECT_EQ(Group("b_2"), (Strings{"b_2"}));
}

TEST_F(GroupFiles, UpperCaseNamesShareAnEmptyKeyYetEachPlaysAlone) {
  // AddRecordingFile builds each record from the path alone, so kind, code and group key come from
  // the file name.
  for (const char* p : {"/c/NOML0001_20200101_120000_F.MP4", "/c/NOML0002_20200101_120100_F.MP4"})
    AddRecordingFile(c, p);
  EXPECT_EQ(Group("/c/NOML0001_20200101_120000_F.MP4"), (Strings{"/c/NOML0001_20200101_120000_F.MP4"}));
  EXPECT_EQ(Group("/c/NOML0002_20200101_120100_F.MP4"), (Strings{"/c/NOML0002_20200101_120100_F.MP4"}));
}

TEST_F(GroupFiles, CameraNamesOfOneLetterPairFrontAndRear) {
  // Real camera names carry "f." and "r." (the letter and the extension's dot): they pair as f and r.
  for (const char* p : {"/c/NOML0001_20200101_120000_f.mp4", "/c/NOML0001_20200101_120000_r.mp4",
                        "/c/NOML0002_20200101_120100_f.mp4"})
    AddRecordingFile(c, p);
  const Strings pair{"/c/NOML0001_20200101_120000_f.mp4", "/c/NOML0001_20200101_120000_r.mp4"};
  EXPECT_EQ(Group("/c/NOML0001_20200101_120000_r.mp4"), pair);
  EXPECT_EQ(Group("/c/NOML0001_20200101_120000_f.mp4"), pair);
  // The other moment's front has no rear and plays alone.
  EXPECT_EQ(Group("/c/NOML0002_20200101_120100_f.mp4"), (Strings{"/c/NOML0002_20200101_120100_f.mp4"}));
}

TEST_F(GroupFiles, CameraNamesOneToFourFormAMomentWhateverTheExtension) {
  // "_4.mp4": a camera digit that the extension holds too.
  for (const char* ext : {".mp4", ".avi", ".mov"}) {
    SCOPED_TRACE(ext);
    // Cleared for each extension, so each pass sees only its own four files.
    c.RemoveAll();
    Strings four;
    for (int cam = 1; cam <= 4; ++cam) {
      four.push_back("/c/NOML0001_20200101_120000_" + std::to_string(cam) + ext);
      AddRecordingFile(c, four.back());
    }
    EXPECT_EQ(Group(four[3]), four);
    EXPECT_EQ(Group(four[0]), four);
  }
}

TEST_F(GroupFiles, AnyOtherCodeGivesTheChosenFileAlone) {
  for (const char* p : {"/c/NOML0001_20200101_120000_xy.mp4", "/c/NOML0001_20200101_120000_f.mp4",
                        "/c/NOML0001_20200101_120000_r.mp4"})
    AddRecordingFile(c, p);
  // The "xy" file comes first in the list and decides: every file of the moment plays alone.
  EXPECT_EQ(Group("/c/NOML0001_20200101_120000_xy.mp4"), (Strings{"/c/NOML0001_20200101_120000_xy.mp4"}));
  EXPECT_EQ(Group("/c/NOML0001_20200101_120000_f.mp4"), (Strings{"/c/NOML0001_20200101_120000_f.mp4"}));
}

}  // namespace

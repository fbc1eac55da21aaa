// A whole card read as the viewer reads it: the walk, every record into the catalogue, the
// first date sort (newest first). Prints one line per run: seconds, records, folders.
//
//   card_scan_bench TREE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileManage.h"
#include "FolderScan.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: card_scan_bench TREE [RUNS]\n");
    return 2;
  }
  const std::string tree = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  for (int i = 0; i < runs; ++i) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    const auto t0 = Clock::now();
    double scanned, added;
    int folders, count;
    {
      CFileManage catalogue;
      CardScan scan = ScanCard(tree);
      scanned = since(t0);
      folders = scan.folders;
      catalogue.Reserve(scan.records.size());  // as the window and ovrano catalog do
      for (RecordingFile& r : scan.records) catalogue.Add(std::move(r));
      added = since(t0);
      catalogue.SortDescending(true);
      count = catalogue.GetCount();
    }  // the whole catalogue freed, as the next folder choice frees it
    const double s = since(t0);
    // seconds in all, records, folders, then the seconds of the walk and of the adds
    std::printf("%.4f %d %d %.4f %.4f\n", s, count, folders, scanned, added - scanned);
  }
  return 0;
}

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
    const auto t0 = std::chrono::steady_clock::now();
    CFileManage catalogue;
    CardScan scan = ScanCard(tree);
    const int folders = scan.folders;
    for (RecordingFile& r : scan.records) catalogue.Add(std::move(r));
    catalogue.SortDescending(true);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.4f %d %d\n", s, catalogue.GetCount(), folders);
  }
  return 0;
}

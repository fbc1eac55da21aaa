// Finding clips on a card. The card's own camera folders (NOML, EVGS, EVSW) and the folder itself
// give every clip named the card's way, as always; below them and in any other folder, to a
// bounded depth, the clips of other cameras (BlackVue, Tesla, GoPro, ...) and any other video.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "FileManage.h"

// True when the last three characters of the path are "mov", "avi" or "mp4" in any case.
// Also the filter for files dropped on the main window.
bool IsMovieFileName(std::string_view path);

// Appends to `dirs` every sub-folder of `folder` named "EVGS", "EVSW" or "NOML" in any case,
// as the folder path followed by the sub-folder's name.
void GetDirectoryList(const std::string& folder, std::vector<std::string>& dirs);

// Offers every clip file directly inside `folder` to the catalogue. Returns the number of clip
// files offered, including names the catalogue then refuses.
int AddMovieFilesInFolder(CFileManage& catalogue, const std::string& folder);

// The folder scan for each listed folder; the total number of clip files offered.
int AddMovieFilesToFileList(CFileManage& catalogue, const std::vector<std::string>& dirs);

// Bounds of the card walk.
constexpr int kScanMaxDepth = 6;          // folders below the opened one
constexpr int kScanMaxFolders = 100000;   // folders read in one scan

// What a whole card holds, found without touching a catalogue (so any thread may run it).
struct CardScan {
  std::deque<RecordingFile> records;  // in the order the catalogue should be offered them (never moved while growing)
  // Clip files offered: every mov/avi/mp4 name in the camera folders and the folder itself
  // (including names then refused), and every clip recognised elsewhere.
  int offered = 0;
  int folders = 0;         // folders read
  bool truncated = false;  // the folder bound stopped the walk
};

// The card walk. Hidden and system folders (System Volume Information, .Trash-*, LOST.DIR,
// $RECYCLE.BIN) are skipped; a symbolic link is followed only to a place inside the opened folder
// and never to a folder already read (no loops); only regular files are taken. Unreadable folders
// and entries are skipped. Every folder is reached down from the opened one without following a
// link, so one swapped in while the walk runs leads nowhere.
CardScan ScanCard(const std::string& folder);

// For tests only: called with a folder's path after its parent was listed and before the folder is
// entered, so that a test can swap it for a link in between.
extern void (*g_folderScanBeforeEnter)(const std::string& folder);

// A whole card folder into the catalogue: ScanCard, then every record offered. Returns the total offered.
int ScanCardFolder(CFileManage& catalogue, const std::string& folder);

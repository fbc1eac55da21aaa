// Finding clips on a card: the camera's sub-folders, then the folder itself, one level deep.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CFileManage;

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

// A whole card folder: its camera sub-folders, then the folder itself. Returns the total offered.
// Unreadable folders and entries are skipped.
int ScanCardFolder(CFileManage& catalogue, const std::string& folder);

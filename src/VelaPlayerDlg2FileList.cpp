// The file list panel: the folder command, scanning a card into the list, sorting, the kind filter,
// removing rows, deleting files and dropped files.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FolderScan.h"
#include "ListCtrlOp.h"
#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "ScanInBackground.h"
#include "ThemeClass/ThemeListBox.h"
#include "VelaPlayerDlg2.h"
#include "CameraRecord.h"
#include "platform/CardGuard.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/FileListRules.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"
#include "rules/ShellRules.h"

namespace {

// Limit in bytes of the native path, used by the folder command and by dropped files.
constexpr size_t kMaxPathChars = 260;  // longer dropped or chosen paths are not taken

// The local 8-bit file-name encoding, the form in which folders and paths are kept here.
std::string Native(const QString& s) { return QFile::encodeName(s).toStdString(); }

// The kind filter offers what the catalogue holds (other cameras' kinds beside the card's own).
void RefreshFilterItems(CThemeListBox* filter, const CFileManage& catalogue) {
  // Builds the kind items from every record, with "Events" always last, and rebuilds the popup
  // only when its texts differ.
  if (!filter) return;
  filelist::KindsPresent kinds;
  for (const RecordingFile& r : catalogue) kinds.Note(r.kind, IsOtherCamera(r));
  std::vector<std::string> items = filelist::FilterItemsFor(kinds);
  items.emplace_back(filelist::kFilterEvents);
  // The same count and the same text at each index leave the popup untouched; any difference
  // empties and refills it.
  bool same = static_cast<int>(items.size()) == filter->GetCount();
  for (size_t i = 0; same && i < items.size(); ++i) same = filter->GetText(static_cast<int>(i)) == QLatin1String(items[i]);
  if (same) return;
  filter->ResetContent();
  for (const std::string& item : items) filter->AddString(QString::fromLatin1(item));
}

}  // namespace

void CVelaPlayerDlg2::SetupFileList() {
  // Presses on the header go to OnHeaderZonePress, whose return value tells the list whether the
  // press was taken.
  m_pListPlay = new CListCtrlOp(this, this);
  m_pListPlay->setGeometry(864, 375, 305, 377);
  m_pListPlay->SetupColumns();
  m_pListPlay->m_headerPressHook = [this](const QPoint& pt) { return OnHeaderZonePress(pt); };
  WatchListForIdleText();
}

void CVelaPlayerDlg2::CreateFilterList() {
  // On a failed Create the widget is deleted and the pointer left null; the callers below test it
  // before use.
  m_pFilterList = new CThemeListBox();
  m_pFilterList->m_bPopup = 1;
  if (!m_pFilterList->Create(0, QRect(0, 0, 81, 115), this, IDC_LIST_FILTER)) {
    delete m_pFilterList;
    m_pFilterList = nullptr;
    return;
  }
  m_pFilterList->SetTextFormat(5);
  m_pFilterList->SetNotifyWindow(this);
  m_pFilterList->SetFontSize(12);
  m_pFilterList->SetBackBitmap(165);
  m_pFilterList->SetItemBitmap(168);
  m_pFilterList->SetTextMargin(5);
  m_pFilterList->SetItemHeight(23);
  m_pFilterList->SetVScroll(FALSE);
  m_pFilterList->SetTextColors(RGB(246, 246, 246), RGB(255, 120, 0), RGB(255, 120, 0));
  // The full fixed set plus "Events" until a folder is loaded; RefreshFilterItems then replaces
  // them with the kinds present.
  for (const char* s : filelist::kFilterItems) m_pFilterList->AddString(QString::fromLatin1(s));
  m_pFilterList->AddString(QString::fromLatin1(filelist::kFilterEvents));
  m_pFilterList->hide();
}

void CVelaPlayerDlg2::ComputeHeaderZones() {
  const filelist::HeaderZones z = filelist::HeaderHotZones(rect());
  m_rcHeaderZone[0] = z.kind;
  m_rcHeaderZone[1] = z.date;
  m_rcHeaderZone[2] = z.name;
}

bool CVelaPlayerDlg2::OnHeaderZonePress(const QPoint& pt) {
  // Recomputed on each press, so the zones always match the current window size.
  ComputeHeaderZones();  // the zones follow the window's size
  const filelist::Zone zone = filelist::HeaderZoneAt(rect(), pt);
  switch (zone) {
    case filelist::Zone::kNone: return false;
    case filelist::Zone::kKind:
      // Only with a non-empty catalogue; a second press on the kind zone hides an open popup.
      if (m_FileManage.GetCount() > 0 && m_pFilterList) {
        if (m_pFilterList->isVisible()) {
          m_pFilterList->hide();
        } else {
          // Preselects the item whose text matches the list's current filter.
          for (int i = 0; i < m_pFilterList->GetCount(); ++i)
            if (m_pFilterList->GetText(i) == m_pListPlay->m_strFilter) m_pFilterList->SetCurSel(i);
          m_pFilterList->ClearHover();
          const QRect r = filelist::FilterListRectFromZone(rect(), m_pFilterList->GetCount());
          // The rect is in window coordinates and is moved to screen coordinates for the popup.
          m_pFilterList->setGeometry(QRect(mapToGlobal(r.topLeft()), r.size()));
          m_pFilterList->show();
          m_pFilterList->raise();
        }
      }
      // Both opening and closing the popup return focus to the list's current row.
      SetFocusPlayList();
      return true;
    case filelist::Zone::kDate:
      TRACE("File List Date Sort...........");
      // Posted rather than done at once, with wParam choosing the order: 0 here for date, 1 below
      // for name.
      if (m_FileManage.GetCount() > 0 && m_pListPlay->isVisible()) PostMessage(this, WM_USER_SORT_FILE_LIST, 0, 0);
      return true;
    case filelist::Zone::kName: {
      TRACE("File List Name Sort...........");
      const QRect& c = m_rcHeaderZone[2];
      TRACE("pt %d,%d in %d,%d,%d,%d\n", pt.x(), pt.y(), c.left(), c.top(), c.x() + c.width(), c.y() + c.height());
      if (m_FileManage.GetCount() > 0 && m_pListPlay->isVisible()) PostMessage(this, WM_USER_SORT_FILE_LIST, 1, 0);
      return true;
    }
  }
  return false;
}

void CVelaPlayerDlg2::OnBnClickedBtnFileOpen() {
  // Playback resumes below only if it was playing and no folder gets loaded.
  const bool wasPlaying = m_nPlayState == playback::kPlaying;
  if (wasPlaying) MoviePause();
  HidePopupLists();
  const QString start = QString::fromStdString(pathtext::Display(m_strCurFolder));
  const QString chosen = QFileDialog::getExistingDirectory(this, tr("Choose a folder"), start,
                                                           QFileDialog::ShowDirsOnly);
  // The folder it started in keeps its bytes when chosen again.
  std::string current = m_strCurFolder;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  const std::string folder = chosen.isEmpty() ? std::string() : pathtext::Chosen(Native(chosen), current);
  // A cancelled dialog or a path over the limit resumes playback that this command paused.
  if (chosen.isEmpty() || folder.size() > kMaxPathChars) {
    if (wasPlaying) OnBnClickedBtnMoviePlay();
    return;
  }
  LoadFolder(folder, true);
}

void CVelaPlayerDlg2::LoadFolder(const std::string& folder, bool writeProfile) {
  // ClearPanel also clears m_strCurFolder, so it is set again after the list is loaded; the sort
  // is posted only when there are records.
  ClearPanel();
  LoadFileList(folder);
  m_strCurFolder = shell::WithTrailingSeparator(folder);
  if (m_FileManage.GetCount() > 0) PostMessage(this, WM_USER_SORT_FILE_LIST, 0, 1);
  m_index.Start();
  // The profile keeps the folder with its trailing separator.
  if (writeProfile) WriteIniString(GetIniFolder() + "info.ini", "Theme", "LastPlayFolder", m_strCurFolder);
}

void CVelaPlayerDlg2::ClearPanel() {
  // Rows are removed before the catalogue is emptied, since the list holds pointers to catalogue
  // records.
  m_index.Cancel();
  m_index.ShowView(false);
  m_pListPlay->SetFilterHeader(QString::fromLatin1(filelist::kFilterAll));
  m_pListPlay->RemoveAllRows();
  m_pListPlay->ResetCurrentRecord();
  m_FileManage.RemoveAll();
  m_pListPlay->m_bAllKinds = 1;
  m_pListPlay->m_strFilter = QString::fromLatin1(filelist::kFilterAll);
  m_pListPlay->m_nHighlightRow = -1;
  MovieStop(false);
  m_pListPlay->setFocus();
  m_strCurFolder.clear();
  m_strOpenedFolder.clear();
}

void CVelaPlayerDlg2::LoadFileList(const std::string& folder) {
  // Camera sub-folders (any case), then the folder itself; unreadable ones give nothing.
  // Off the window's thread: a big card takes longer than a picture's time.
  CardScan scan = ScanCardKeepingWindowAlive(folder);
  // Records are moved from the scan result into the catalogue, not copied.
  m_FileManage.Reserve(scan.records.size());
  for (RecordingFile& rec : scan.records) m_FileManage.Add(std::move(rec));
  m_strOpenedFolder = folder;
  // All records are shown: ClearPanel has just reset the filter to ALL.
  m_pListPlay->SetRows(m_FileManage.GetRecords());
  m_pListPlay->ForgetCurrentRow();
  RefreshFilterItems(m_pFilterList, m_FileManage);
}

void CVelaPlayerDlg2::SortFilelistByName(int option, int keepRow) {
  // The row index changes with the new order, so the current record is found again by its path
  // after the refill.
  const RecordingFile* cur = m_pListPlay->GetCurrentRecord();
  const std::string path = cur ? cur->path : std::string();
  // The toggles saved from the plan decide the direction the next press of the same zone gives.
  const filelist::SortPlan plan = filelist::PlanSort(option, m_nDateSortToggle, m_nNameSortToggle);
  if (option == 0) {
    TRACE("SORT_BY_DATE\n");
  } else if (option == 1) {
    TRACE("SORT_BY_FILE_NAME\n");
    TRACE("SortFilelistByName()\n");
  } else {
    TRACE_ERR("Invalid sort option=%d\n", option);
  }
  if (plan.valid) {
    m_nDateSortToggle = plan.dateToggle;
    m_nNameSortToggle = plan.nameToggle;
    if (plan.descending)
      m_FileManage.SortDescending(plan.byDate);
    else
      m_FileManage.SortAscending(plan.byDate);
    RefillByFilter();
  }
  // keepRow 1 selects the first row whatever was current; otherwise the row holding the remembered
  // path.
  if (keepRow == 1)
    m_pListPlay->SetCurrentRow(0);
  else if (!path.empty())
    m_pListPlay->SetCurrentRow(m_pListPlay->FindRowByPath(path));
  SetFocusPlayList();
}

void CVelaPlayerDlg2::RefillByFilter() {
  // While the events view is open the header reads "Events", even though the rows keep their kind
  // filter.
  m_pListPlay->SetFilterHeader(m_index.ViewShown() ? QString::fromLatin1(filelist::kFilterEvents) : m_pListPlay->m_strFilter);
  m_pListPlay->ForgetCurrentRow();
  const std::string filter = m_pListPlay->m_strFilter.toStdString();
  std::vector<const RecordingFile*> rows;
  rows.reserve(static_cast<size_t>(m_FileManage.GetCount()));
  for (const RecordingFile& r : m_FileManage)
    if (filelist::PassesFilter(r.kind, m_pListPlay->m_bAllKinds != 0, filter)) rows.push_back(&r);
  // The rows point into the catalogue and stay valid until those records are removed from it.
  m_pListPlay->SetRows(std::move(rows));
  m_pListPlay->UpdateCurrentRow();
}

void CVelaPlayerDlg2::SetFocusPlayList() {
  const int row = m_pListPlay->GetCurrentRow();
  // No current row, or one past the end, leaves focus and selection as they are.
  if (row < 0 || row >= m_pListPlay->GetItemCount()) return;
  m_pListPlay->setFocus();
  TRACE("SetItemState %d, LVIS_SELECTED\n", row);
  m_pListPlay->SelectOnly(row);
  m_pListPlay->EnsureVisible(row);
}

void CVelaPlayerDlg2::OnFilterSelected(int item) {
  if (!m_pFilterList) return;
  m_pFilterList->hide();
  // A release below the last item names no filter.
  if (item < 0 || item >= m_pFilterList->GetCount()) return;
  const QString text = m_pFilterList->GetText(item);
  // "Events" shows the card's events over the rows; the rows and their filter stay as they are.
  m_index.ShowView(text == QLatin1String(filelist::kFilterEvents));
  if (m_index.ViewShown()) return;
  // Choosing ALL sets the all-kinds mark that PassesFilter reads; any other text clears it.
  m_pListPlay->m_bAllKinds = text == QLatin1String(filelist::kFilterAll) ? 1 : 0;
  m_pListPlay->m_strFilter = text;
  RefillByFilter();
  m_pListPlay->setFocus();
}

void CVelaPlayerDlg2::OnListColumnClick(int lParam) {
  if (m_pFilterList) {
    // The popup is placed from the window's right edge in screen coordinates; only lParam 5 also
    // shows it.
    const QRect r =
        filelist::FilterListRectFromHeader(mapToGlobal(QPoint(width(), 0)).x(), m_pFilterList->GetCount());
    m_pFilterList->setGeometry(r);
    if (lParam == 5) {
      m_pFilterList->show();
      m_pFilterList->raise();
    }
  }
  m_pListPlay->setFocus();
}

// Takes the selected rows out of the list and the catalogue; the playing one stops first.
// Returns the removed rows' paths.
static std::vector<std::string> RemoveSelectedRows(CVelaPlayerDlg2* dlg, CListCtrlOp* list, CFileManage& catalogue) {
  std::vector<std::string> paths;
  // Indexes of the selected rows, walked from the last one back.
  std::vector<int> rows = list->SelectedRows();
  // From the bottom up, so the rows still to go keep their indexes.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int row = *it;
    TRACE("nRow = %d\n", row);
    const RecordingFile* rec = list->GetRecord(row);
    if (!rec) continue;
    // Current either by its row index or by the record pointer; decided before the row goes.
    const bool wasCurrent = row == list->GetCurrentRow() || rec == list->GetCurrentRecord();
    paths.push_back(rec->path);
    // List row, then the list's own reference, then the catalogue node: rec is not touched after
    // DeleteNode.
    list->RemoveRow(row);
    list->ForgetRecord(rec);
    catalogue.DeleteNode(rec);
    if (wasCurrent) {
      TRACE("Deleting current playing file, stop playback first\n");
      dlg->MovieStop(false);
      // The next current row follows from the removed index and the new count; when there is none,
      // or it cannot be set, the list has no current record.
      const int next = filelist::CurrentAfterRemoval(row, list->GetItemCount());
      if (next < 0 || !list->SetCurrentRow(next)) list->ResetCurrentRecord();
    }
  }
  return paths;
}

void CVelaPlayerDlg2::OnBnClickedBtnDel() {
  // Without a selection nothing happens; this command takes rows out of the list and leaves the
  // files on disk.
  if (m_pListPlay->SelectedRows().empty()) return;
  HidePopupLists();
  RemoveSelectedRows(this, m_pListPlay, m_FileManage);
  SetFocusPlayList();
  m_pListPlay->viewport()->update();
}

void CVelaPlayerDlg2::OnBnClickedBtnDelAll() {
  if (m_pListPlay->SelectedRows().empty()) return;
  HidePopupLists();
  // Asked first: on No the list stays as it was.
  CMsgBoxDlg3 ask(this);
  ask.SetSection(QStringLiteral("DlgMsgBox_DeleteFile"));
  // Any answer but Yes keeps both the list and the files.
  if (ask.DoModal() != IDC_MSGBOX_YES) {
    SetFocusPlayList();
    return;
  }
  // The rows leave the list, and playback of the current one stops, before any file is unlinked.
  const std::vector<std::string> paths = RemoveSelectedRows(this, m_pListPlay, m_FileManage);
  int deleted = 0;
  for (const std::string& path : paths) {
    // Exactly this name inside the folder it was found in: a link goes, never what it points at,
    // and nothing is removed through a folder that leads off the card.
    int err = 0;
    // The guard root comes from the path and the opened folder; on failure err says why, EXDEV
    // when the path lies outside that folder.
    if (cardguard::UnlinkUnder(filelist::GuardRoot(path, m_strOpenedFolder), path, &err)) {
      TRACE("Success to Delete %s\n", path.c_str());
      ++deleted;
    } else {
      TRACE("Fail to Delete %s: %s\n", path.c_str(),
            err == EXDEV ? "outside the opened folder" : std::strerror(err));
    }
  }
  // One confirmation for the whole selection.
  if (deleted > 0) {
    CMsgBoxDlg done(this);
    done.SetSection(QStringLiteral("DlgMsgBox_DeleteFileFinish"));
    done.DoModal();
  }
  SetFocusPlayList();
  m_pListPlay->viewport()->update();
}

void CVelaPlayerDlg2::AddDroppedFiles(const std::vector<std::string>& paths) {
  // The list's sort and filter state goes back to "ALL"; the catalogue stays.
  m_pListPlay->SetFilterHeader(QString::fromLatin1(filelist::kFilterAll));
  m_pListPlay->m_bAllKinds = 1;
  m_pListPlay->m_strFilter = QString::fromLatin1(filelist::kFilterAll);
  m_pListPlay->m_nHighlightRow = -1;
  HidePopupLists();
  std::string lastFolder;
  for (const std::string& path : paths) {
    // Empty, relative or over-long paths are skipped.
    if (path.empty() || path.front() != '/' || path.size() > kMaxPathChars) continue;
    // The folder is noted before the kind check, so a dropped file that is not a clip still sets
    // the current folder; an empty folder part means the root, "/".
    lastFolder = std::string(pathtext::FolderOf(path));
    if (lastFolder.empty()) lastFolder.assign(1, '/');
    // Folders are not scanned, even when their name looks like a clip's.
    std::error_code ec;
    // A name that is neither kind of clip, or any path that is a directory, is skipped; with ec,
    // an unreadable path counts as not a directory.
    if (!(IsMovieFileName(path) || cameras::IsVideoFileName(path)) || std::filesystem::is_directory(path, ec)) continue;
    AddRecordingFile(m_FileManage, path);
    TRACE("file named: %s\n", path.c_str());
  }
  // All catalogue records are shown, matching the filter reset to ALL above.
  m_pListPlay->SetRows(m_FileManage.GetRecords());
  m_pListPlay->UpdateCurrentRow();
  RefreshFilterItems(m_pFilterList, m_FileManage);
  // Only changed when at least one acceptable path was dropped.
  if (!lastFolder.empty()) m_strCurFolder = shell::WithTrailingSeparator(lastFolder);
  SetFocusPlayList();
}

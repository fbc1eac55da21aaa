// The file list panel: the folder command, scanning a card into the list, sorting, the kind filter,
// removing rows, deleting files and dropped files.
#include <QFileInfo>

#include "FolderScan.h"
#include "ListCtrlOp.h"
#include "ThemeClass/ThemeListBox.h"
#include "VelaPlayerDlg2.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/ShellRules.h"

void CVelaPlayerDlg2::SetupFileList() {
  m_pListPlay = new CListCtrlOp(this, this);
  m_pListPlay->setGeometry(864, 375, 305, 377);
  m_pListPlay->SetupColumns();
}

void CVelaPlayerDlg2::CreateFilterList() {
  m_pFilterList = new CThemeListBox();
  m_pFilterList->m_bPopup = 1;
  m_pFilterList->Create(0, QRect(0, 0, 81, 115), this, IDC_LIST_FILTER);
  m_pFilterList->SetNotifyWindow(this);
  for (const char* s : {"ALL", "NOML", "EVGS", "EVSW"}) m_pFilterList->AddString(QString::fromLatin1(s));
  m_pFilterList->hide();
}

void CVelaPlayerDlg2::ComputeHeaderZones() {}

bool CVelaPlayerDlg2::OnHeaderZonePress(const QPoint&) { return false; }

void CVelaPlayerDlg2::OnBnClickedBtnFileOpen() {}

void CVelaPlayerDlg2::LoadFolder(const std::string& folder, bool writeProfile) {
  ClearPanel();
  LoadFileList(folder);
  m_strCurFolder = shell::WithTrailingSeparator(folder);
  if (m_FileManage.GetCount() > 0) PostMessage(this, WM_USER_SORT_FILE_LIST, 0, 1);
  if (writeProfile) WriteIniString(GetIniFolder() + "info.ini", "Theme", "LastPlayFolder", m_strCurFolder);
}

void CVelaPlayerDlg2::ClearPanel() {
  m_pListPlay->SetFilterHeader(QStringLiteral("ALL"));
  m_pListPlay->RemoveAllRows();
  m_pListPlay->ResetCurrentRecord();
  m_FileManage.RemoveAll();
  m_pListPlay->m_bAllKinds = 1;
  m_pListPlay->m_strFilter = QStringLiteral("ALL");
  m_pListPlay->m_nHighlightRow = -1;
  MovieStop(false);
  m_pListPlay->setFocus();
  m_strCurFolder.clear();
}

void CVelaPlayerDlg2::LoadFileList(const std::string& folder) {
  ScanCardFolder(m_FileManage, folder);
  m_pListPlay->RemoveAllRows();
  for (const RecordingFile& r : m_FileManage) m_pListPlay->AddRow(&r);
  m_pListPlay->ForgetCurrentRow();
}

void CVelaPlayerDlg2::SortFilelistByName(int option, int keepRow) {
  const RecordingFile* cur = m_pListPlay->GetCurrentRecord();
  const std::string path = cur ? cur->path : std::string();
  if (option == 0) {
    TRACE("SORT_BY_DATE\n");
    m_nDateSortToggle = !m_nDateSortToggle;
    m_nDateSortToggle ? m_FileManage.SortDescending(true) : m_FileManage.SortAscending(true);
  } else if (option == 1) {
    TRACE("SORT_BY_FILE_NAME\n");
    m_nNameSortToggle = !m_nNameSortToggle;
    m_nNameSortToggle ? m_FileManage.SortDescending(false) : m_FileManage.SortAscending(false);
  } else {
    TRACE_ERR("Invalid sort option=%d\n", option);
  }
  if (option == 0 || option == 1) RefillByFilter();
  if (keepRow == 1)
    m_pListPlay->SetCurrentRow(0);
  else
    m_pListPlay->SetCurrentRow(m_pListPlay->FindRowByPath(path));
  SetFocusPlayList();
}

void CVelaPlayerDlg2::RefillByFilter() {
  m_pListPlay->SetFilterHeader(m_pListPlay->m_strFilter);
  m_pListPlay->RemoveAllRows();
  m_pListPlay->ForgetCurrentRow();
  const std::string filter = m_pListPlay->m_strFilter.toStdString();
  for (const RecordingFile& r : m_FileManage)
    if (m_pListPlay->m_bAllKinds || r.kind == filter) m_pListPlay->AddRow(&r);
  m_pListPlay->UpdateCurrentRow();
}

void CVelaPlayerDlg2::SetFocusPlayList() {
  const int row = m_pListPlay->GetCurrentRow();
  if (row < 0 || row >= m_pListPlay->GetItemCount()) return;
  m_pListPlay->setFocus();
  m_pListPlay->clearSelection();
  if (QTreeWidgetItem* item = m_pListPlay->topLevelItem(row)) {
    TRACE("SetItemState %d, LVIS_SELECTED\n", row);
    item->setSelected(true);
    m_pListPlay->scrollToItem(item);
  }
}

void CVelaPlayerDlg2::OnFilterSelected(int) {}

void CVelaPlayerDlg2::OnListColumnClick(int) {}

void CVelaPlayerDlg2::OnBnClickedBtnDel() {}

void CVelaPlayerDlg2::OnBnClickedBtnDelAll() {}

void CVelaPlayerDlg2::AddDroppedFiles(const QStringList& paths) {
  for (const QString& p : paths) {
    const std::string path = p.toLocal8Bit().toStdString();
    if (IsMovieFileName(path)) AddRecordingFile(m_FileManage, path);
  }
  m_pListPlay->RemoveAllRows();
  for (const RecordingFile& r : m_FileManage) m_pListPlay->AddRow(&r);
  if (!paths.isEmpty()) m_strCurFolder = QFileInfo(paths.back()).absolutePath().toStdString() + "/";
  SetFocusPlayList();
}

// Capture of the pictures on screen (all channels and the map) as a JPEG file, and clip backup.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "MapDlg.h"
#include "VelaPlayerDlg2.h"
#include "platform/Drives.h"
#include "platform/Trace.h"
#include "platform/CardGuard.h"
#include "rules/Backup.h"
#include "rules/CaptureRules.h"
#include "rules/FileListRules.h"
#include "rules/PathText.h"

namespace {

constexpr int kPlaying = 0, kStopped = 2;

// What the user typed is UTF-8; paths of our own keep their bytes (pathtext::Chosen).
std::string Bytes(const QString& path) { return path.toStdString(); }
QString Text(const std::string& path) { return QString::fromStdString(pathtext::Display(path)); }

// The wait cursor for the life of the object.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { restore(); }
  void restore() {
    if (on) QApplication::restoreOverrideCursor();
    on = false;
  }
  bool on = true;
};

// Encodes in memory, then writes through a temporary file in the target folder that replaces the
// target only once it is complete and on the disk: a full disk or a refused folder leaves no partial
// JPEG and keeps an older file of that name. (QSaveFile commits a cut file when the disk fills
// during its final flush.)
// `cardFolder`: the card's capture folder, which must still be a real folder when the file goes in.
bool WriteJpeg(const QImage& image, const std::string& target, const std::string& cardFolder, std::string* error) {
  const size_t cut = target.find_last_of('/');
  const std::string folder = cut == std::string::npos || cut == 0 ? std::string() : target.substr(0, cut);
  // A card's PCSW folder that is a link (typed in by hand, or swapped while the dialog was open) is
  // not written through.
  const bool onCard = !folder.empty() && !cardFolder.empty() && folder == cardFolder;
  cardguard::Fd dir;
  if (onCard) {
    int err = 0;
    dir = cardguard::OpenRealFolder(folder, false, &err);
    if (!dir) {
      *error = folder + " is not a real folder: " + std::strerror(err);
      return false;
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  if (!writer.write(image)) {
    *error = writer.errorString().toStdString();
    return false;
  }
  if (dir)
    return backup::SafeWriteFileAt(dir.get(), folder, target.substr(cut + 1), bytes.constData(),
                                   static_cast<size_t>(bytes.size()), error);
  return backup::SafeWriteFile(target, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}

}  // namespace

void CVelaPlayerDlg2::OnBnClickedBtnCapture() {
  HidePopupLists();
  m_bCaptureFolderFound = 0;
  if (const std::optional<std::string> card = drives::FindCardCaptureFolder()) {
    m_strCaptureFolder = *card;
    m_bCaptureFolderFound = 1;
  }
  if (m_nPlayState == kStopped) return;
  const bool wasPlaying = m_nPlayState == kPlaying;
  MoviePause();
  {
    // The last picture settles on every channel before it is read.
    WaitCursor wait;
    QThread::msleep(500);
  }
  SaveJpegDialog();
  if (wasPlaying && m_nPlayState != kStopped) OnBnClickedBtnMoviePlay();
}

void CVelaPlayerDlg2::SaveJpegDialog() {
  // 1. The composition of what the screen shows.
  const int channels = m_pPlayer->CountOpen();
  QSize sizes[4];
  for (int ch = 0; ch < 4 && ch < channels; ++ch) {
    int w = 0, h = 0;
    m_pPlayer->GetVideoSize(ch, &w, &h);
    sizes[ch] = QSize(w, h);
  }
  const bool withMap = m_pMapDlg && m_pMapDlg->GetBrowser();
  const capture::Layout layout = capture::ComposeLayout(channels, sizes, withMap);
  if (!layout.valid) {
    TRACE_ERR("nothing to save for %d channels\n", channels);
    return;
  }
  const QImage picture = capture::Compose(
      layout,
      [this](int ch, int w, int h, uchar* buf) {
        int W = w, H = h, stride = 0;
        return m_pPlayer->CaptureFrame(static_cast<UINT>(ch), buf, &W, &H, &stride) == 0;
      },
      [this](int w, int h) { return m_pMapDlg ? m_pMapDlg->GetMapImage(w, h) : QImage(); });
  if (picture.isNull()) return;

  // 2. The map window stays out of the way while the dialog is open.
  HidePopupLists();
  QPointer<CMapDlg> map = m_pMapDlg;
  const bool mapWasVisible = map && map->isVisible();
  if (mapWasVisible) map->hide();

  // 3. The proposed name: "Capture" in the card's PCSW folder, else in the Pictures folder's. The
  // card's folder must be a real one (a link there could lead anywhere); it is made for the dialog
  // and taken away again when nothing was saved in it.
  std::string folder = m_bCaptureFolderFound ? m_strCaptureFolder : std::string();
  bool madeCardFolder = false;
  // The dialog can neither show nor open a folder whose path is not UTF-8.
  if (!folder.empty() && !pathtext::IsUtf8(folder)) {
    TRACE_ERR("%s is not UTF-8: not proposed\n", folder.c_str());
    folder.clear();
  }
  if (!folder.empty()) {
    struct stat st {};
    madeCardFolder = ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT;
    int err = 0;
    if (!cardguard::OpenRealFolder(folder, true, &err)) {
      TRACE_ERR("%s is not a real folder (%s): not proposed\n", folder.c_str(), std::strerror(err));
      folder.clear();
      madeCardFolder = false;
    }
  }
  if (folder.empty()) folder = drives::PicturesCaptureFolder();
  QFileDialog dialog(this, tr("Save JPEG File"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("JPG files (*.jpg)"), tr("All Files (*.*)")});
  dialog.setDefaultSuffix(QStringLiteral("jpg"));
  dialog.setDirectory(Text(folder));
  const std::string proposed = drives::JoinPath(folder, "Capture");
  dialog.selectFile(Text(proposed));
  dialog.setObjectName(QStringLiteral("SaveJpegDialog"));
  const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();

  // 4. The JPEG, whole or not at all.
  std::string path = ok ? pathtext::Chosen(Bytes(dialog.selectedFiles().first()), proposed + ".jpg") : std::string();
  if (ok && FinishSaveName(path, {".jpg", ".jpeg"}, ".jpg")) {
    std::string error;
    if (WriteJpeg(picture, path, m_bCaptureFolderFound ? m_strCaptureFolder : std::string(), &error))
      TRACE("saved %s\n", path.c_str());
    else
      TRACE_ERR("cannot save %s: %s\n", path.c_str(), error.c_str());
  }
  // Only an empty folder goes: one the user saved into stays.
  if (madeCardFolder) ::rmdir(folder.c_str());
  // 5. The map window comes back after OK and after Cancel.
  if (map && mapWasVisible) map->show();
}

void CVelaPlayerDlg2::OnBackup() {
  if (m_nPlayState == kStopped) return;
  HidePopupLists();
  const bool wasPlaying = m_nPlayState == kPlaying;
  MoviePause();
  WaitCursor wait;
  QThread::msleep(1000);

  // The "Backup" folder at the root of the card that holds the clip (beside the opened folder when
  // the clip is on the system disk or a shared one).
  const std::string current = m_strCurFilePath;
  // The file system of the opened folder: a linked clip folder must not lead the copies elsewhere.
  const std::string root = cardguard::Resolve(filelist::GuardRoot(current, m_strOpenedFolder));
  std::string error;
  const std::string backupFolder =
      backup::BackupFolderFor(root.empty() ? std::string() : drives::SystemMountPointOf(root), root,
                              cardguard::IsSharedWritable, &error);
  if (backupFolder.empty() || !backup::EnsureFolder(backupFolder, &error)) {
    TRACE_ERR("Backup folder %s: %s\n", backupFolder.c_str(), error.c_str());
    wait.restore();
    MovieStop(true);
    return;
  }
  // Only catalogued files of the playing clip are copied: a file that merely has the right name is not.
  const RecordingFile* playing = m_FileManage.GetFileDataNode(current);
  const auto belongs = [this, playing](const std::string& path) {
    const RecordingFile* r = m_FileManage.GetFileDataNode(path);
    return r && playing && r->kind == playing->kind && !r->groupKey.empty() && r->groupKey == playing->groupKey;
  };
  std::vector<std::string> channelFiles;
  for (const std::string& f : m_pPlayer->m_strFile) channelFiles.push_back(f);
  for (const std::string& file :
       backup::FilesToBackUp(current, m_pPlayer->m_strFolder, channelFiles, m_nVideoCh, belongs)) {
    const backup::CopyResult r = backup::SafeCopy(file, backupFolder, filelist::GuardRoot(file, m_strOpenedFolder));
    if (r.status == backup::CopyResult::kCopied) {
      TRACE("copied %s to %s\n", file.c_str(), backupFolder.c_str());
      continue;
    }
    if (r.status == backup::CopyResult::kSourceMissing) {
      // Only files that exist are copied (the rear file of the name rule may not be there).
      TRACE("no %s\n", file.c_str());
      continue;
    }
    if (r.status == backup::CopyResult::kRefused) {
      // A link, a pipe or a file off the card: never copied, and no reason to stop the others.
      TRACE_ERR("not copied: %s\n", r.error.c_str());
      continue;
    }
    TRACE_ERR("%s\n", r.error.c_str());
    wait.restore();
    MovieStop(true);
    return;
  }
  wait.restore();
  if (wasPlaying && m_nPlayState != kStopped) OnBnClickedBtnMoviePlay();
}

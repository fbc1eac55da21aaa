// Sections of the playing clip saved as files of their own: I and O mark the pictures on show,
// Ctrl+S asks where and copies the section of every channel's file in the background.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "VelaPlayerDlg2.h"
#include "export/ClipSection.h"
#include "platform/Trace.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"
#include "rules/SectionRules.h"

using playback::kPlaying;
using playback::kStopped;

namespace {

const std::string& CurrentClip(const KFFMpegPlayer& player) { return player.m_strFile[0]; }

// The clip's bytes name the sections; the dialog shows them as text.
QString Text(const std::string& path) { return QString::fromStdString(pathtext::Display(path)); }

}  // namespace

void CVelaPlayerDlg2::MarkSection(bool start) {
  if (m_nPlayState == kStopped) return;
  double t = m_pPlayer->GetShownTime(0);
  if (t < 0) t = m_pPlayer->GetPosition(0);
  if (CurrentClip(*m_pPlayer) != m_strSectionClip) {
    // Marks of another clip mean nothing here.
    m_strSectionClip = CurrentClip(*m_pPlayer);
    m_fSectionIn = m_fSectionOut = -1;
  }
  (start ? m_fSectionIn : m_fSectionOut) = t;
  TRACE("section %s at %.3f\n", start ? "start" : "end", t);
  ShowNotice((start ? tr("Section from %1") : tr("Section to %1")).arg(QString::fromStdString(playback::ClockText(t))));
}

section::Range CVelaPlayerDlg2::CurrentSection() const {
  const bool marked = CurrentClip(*m_pPlayer) == m_strSectionClip;
  const double exact = m_pPlayer->GetExactDuration(0);
  return section::Resolve(marked ? m_fSectionIn : -1, marked ? m_fSectionOut : -1, exact > 0 ? exact : m_fPlayTime);
}

void CVelaPlayerDlg2::SaveSectionDialog() {
  if (m_nPlayState == kStopped || m_bSectionSaving.load()) return;
  if (m_nPlayState == kPlaying) MoviePause();
  const section::Range range = CurrentSection();
  if (!range.valid) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  const std::string name =
      section::FileName(std::string(pathtext::FileNameOf(CurrentClip(*m_pPlayer))), range.start, range.end);
  const std::string proposed = QFile::encodeName(folder).toStdString() + '/' + name;
  HidePopupLists();
  QFileDialog dialog(this, tr("Save Section"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("QuickTime files (*.mov)"), tr("All Files (*.*)")});
  dialog.setDefaultSuffix(QStringLiteral("mov"));
  dialog.setDirectory(folder);
  dialog.selectFile(Text(proposed));
  dialog.setObjectName(QStringLiteral("SaveSectionDialog"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string path = pathtext::Chosen(dialog.selectedFiles().first().toStdString(), proposed);
  if (FinishSaveName(path, {".mov"}, ".mov")) SaveSectionTo(path);
}

bool CVelaPlayerDlg2::SaveSectionTo(const std::string& path) {
  if (m_nPlayState == kStopped || path.empty() || m_bSectionSaving.load()) return false;
  const section::Range range = CurrentSection();
  if (!range.valid) return false;
  // Every distinct file the channels play: a front/rear pair in two files gives two sections.
  std::vector<std::pair<std::string, std::string>> jobs;  // source, destination
  const std::string folder = path.substr(0, path.rfind('/') + 1);  // with its '/'; "" for a bare name
  for (int ch = 0; ch < 4; ++ch) {
    const std::string& source = m_pPlayer->m_strFile[ch];
    if (source.empty()) continue;
    bool seen = false;
    for (const auto& j : jobs) seen = seen || j.first == source;
    if (seen) continue;
    const std::string destination =
        jobs.empty() ? path
                     : folder + section::FileName(std::string(pathtext::FileNameOf(source)), range.start, range.end);
    jobs.emplace_back(source, destination);
  }
  if (jobs.empty()) return false;
  if (m_sectionThread.joinable()) m_sectionThread.join();
  m_bSectionSaving.store(true);
  ShowNotice(tr("Saving section..."));
  TRACE("save section %.3f..%.3f of %d file(s) to %s\n", range.start, range.end, static_cast<int>(jobs.size()), path.c_str());
  m_sectionThread = std::thread([this, jobs, range] {
    int saved = 0, failed = 0;
    QString firstError;
    for (size_t i = 0; i < jobs.size(); ++i) {
      const auto& [source, destination] = jobs[i];
      // The save dialog asked about the chosen file only: the other channels' files never replace
      // a file already there, they take a free name beside it.
      const clipexport::SectionResult r = clipexport::SaveClipSection(
          source, destination, range.start, range.end,
          i == 0 ? clipexport::Existing::kReplace : clipexport::Existing::kFreeName);
      if (r.ok && r.saved != destination) TRACE("section saved as %s\n", r.saved.c_str());
      if (r.ok) {
        ++saved;
      } else {
        ++failed;
        if (firstError.isEmpty()) firstError = QString::fromStdString(r.error);
      }
    }
    QMetaObject::invokeMethod(this, [this, saved, failed, firstError] { OnSectionSaved(saved, failed, firstError); },
                              Qt::QueuedConnection);
  });
  return true;
}

void CVelaPlayerDlg2::OnSectionSaved(int saved, int failed, QString firstError) {
  if (m_sectionThread.joinable()) m_sectionThread.join();
  m_bSectionSaving.store(false);
  if (m_bShutDown) return;
  if (failed > 0) {
    TRACE_ERR("section not saved: %s\n", firstError.toUtf8().constData());
    ShowNotice(tr("Section not saved"));
  } else {
    TRACE("section saved (%d file(s))\n", saved);
    ShowNotice(tr("Section saved"));
  }
}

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

void CVelaPlayerDlg2::MarkSection(bool start) { m_sections.Mark(start); }
section::Range CVelaPlayerDlg2::CurrentSection() const { return m_sections.Current(); }
void CVelaPlayerDlg2::SaveSectionDialog() { m_sections.SaveDialog(); }
bool CVelaPlayerDlg2::SaveSectionTo(const std::string& path) { return m_sections.SaveTo(path); }
void CVelaPlayerDlg2::OnSectionSaved(int saved, int failed, QString firstError) {
  m_sections.OnSaved(saved, failed, firstError);
}

std::string CClipSections::MarksOwner() const {
  const KFFMpegPlayer& p = *m_dlg.m_pPlayer;
  if (!p.PlaysTrip()) return CurrentClip(p);
  // A drive is known by its first file and its number of files: the marks stay while it moves on
  // from file to file. The NUL keeps it apart from any clip's path.
  std::string owner(1, '\0');
  owner += p.TripFile(0, 0);
  owner += '\n';
  owner += std::to_string(p.PartCount());
  return owner;
}

int CClipSections::ShownPart() const {
  return m_dlg.m_nTripPart >= 0 ? m_dlg.m_nTripPart : m_dlg.m_pPlayer->CurrentPart();
}

std::vector<section::TripPart> CClipSections::TripParts() const {
  std::vector<section::TripPart> parts;
  if (!m_dlg.m_pPlayer->PlaysTrip()) return parts;
  for (int i = 0; i < m_dlg.m_pPlayer->PartCount(); ++i)
    parts.push_back({m_dlg.m_pPlayer->PartStart(i), m_dlg.m_pPlayer->PartLength(i)});
  return parts;
}

section::Range CClipSections::TripPiece() const {
  const bool marked = MarksOwner() == m_strClip;
  return section::TripPiece(marked ? m_fIn : -1, marked ? m_fOut : -1, TripParts(), ShownPart());
}

void CClipSections::Mark(bool start) {
  if (m_dlg.m_nPlayState == kStopped) return;
  KFFMpegPlayer& player = *m_dlg.m_pPlayer;
  double t = player.GetShownTime(0);
  if (t < 0) t = player.GetPosition(0);
  // On a drive played as one the mark keeps its place on the drive's timeline, so I and O may lie
  // in different files.
  double at = t;
  if (player.PlaysTrip()) {
    at = player.TripShownTime(0);
    if (at < 0) at = player.TripPosition(0);
  }
  if (MarksOwner() != m_strClip) {
    // Marks of another clip mean nothing here.
    m_strClip = MarksOwner();
    m_fIn = m_fOut = -1;
  }
  (start ? m_fIn : m_fOut) = at;
  TRACE("section %s at %.3f (%.3f in the clip)\n", start ? "start" : "end", at, t);
  m_dlg.ShowNotice((start ? CVelaPlayerDlg2::tr("Section from %1") : CVelaPlayerDlg2::tr("Section to %1"))
                       .arg(QString::fromStdString(playback::ClockText(t))));
}

section::Range CClipSections::Current() const {
  if (m_dlg.m_pPlayer->PlaysTrip()) {
    const std::vector<section::TripPart> parts = TripParts();
    const int shown = ShownPart();
    if (shown < 0 || shown >= static_cast<int>(parts.size())) return {};
    // A section is a copy of the clip on show: the part of the marked piece that lies in it.
    return section::PieceInPart(TripPiece(), parts[static_cast<size_t>(shown)]);
  }
  const bool marked = MarksOwner() == m_strClip;
  const double exact = m_dlg.m_pPlayer->GetExactDuration(0);
  return section::Resolve(marked ? m_fIn : -1, marked ? m_fOut : -1, exact > 0 ? exact : m_dlg.m_fPlayTime);
}

void CClipSections::SaveDialog() {
  if (m_dlg.m_nPlayState == kStopped || m_bSaving.load()) return;
  if (m_dlg.m_nPlayState == kPlaying) m_dlg.MoviePause();
  const section::Range range = Current();
  if (!range.valid) {
    if (m_dlg.m_pPlayer->PlaysTrip()) m_dlg.ShowNotice(CVelaPlayerDlg2::tr("The marked piece lies in other files"));
    return;
  }
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  const std::string name =
      section::FileName(std::string(pathtext::FileNameOf(CurrentClip(*m_dlg.m_pPlayer))), range.start, range.end);
  const std::string proposed = QFile::encodeName(folder).toStdString() + '/' + name;
  m_dlg.HidePopupLists();
  QFileDialog dialog(&m_dlg, CVelaPlayerDlg2::tr("Save Section"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({CVelaPlayerDlg2::tr("QuickTime files (*.mov)"), CVelaPlayerDlg2::tr("All Files (*.*)")});
  dialog.setDefaultSuffix(QStringLiteral("mov"));
  dialog.setDirectory(folder);
  dialog.selectFile(Text(proposed));
  dialog.setObjectName(QStringLiteral("SaveSectionDialog"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string path = pathtext::Chosen(dialog.selectedFiles().first().toStdString(), proposed);
  if (m_dlg.FinishSaveName(path, {".mov"}, ".mov")) SaveTo(path);
}

bool CClipSections::SaveTo(const std::string& path) {
  if (m_dlg.m_nPlayState == kStopped || path.empty() || m_bSaving.load()) return false;
  const section::Range range = Current();
  if (!range.valid) return false;
  // Every distinct file the channels play: a front/rear pair in two files gives two sections.
  std::vector<std::pair<std::string, std::string>> jobs;  // source, destination
  const std::string folder = path.substr(0, path.rfind('/') + 1);  // with its '/'; "" for a bare name
  for (int ch = 0; ch < 4; ++ch) {
    const std::string& source = m_dlg.m_pPlayer->m_strFile[ch];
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
  if (m_thread.joinable()) m_thread.join();
  m_bSaving.store(true);
  m_dlg.ShowNotice(CVelaPlayerDlg2::tr("Saving section..."));
  TRACE("save section %.3f..%.3f of %d file(s) to %s\n", range.start, range.end, static_cast<int>(jobs.size()), path.c_str());
  m_thread = std::thread([this, jobs, range] {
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
    QMetaObject::invokeMethod(
        &m_dlg, [this, saved, failed, firstError] { m_dlg.OnSectionSaved(saved, failed, firstError); },
        Qt::QueuedConnection);
  });
  return true;
}

void CClipSections::OnSaved(int saved, int failed, const QString& firstError) {
  WaitForSave();
  m_bSaving.store(false);
  if (m_dlg.m_bShutDown) return;
  if (failed > 0) {
    TRACE_ERR("section not saved: %s\n", firstError.toUtf8().constData());
    m_dlg.ShowNotice(CVelaPlayerDlg2::tr("Section not saved"));
  } else {
    TRACE("section saved (%d file(s))\n", saved);
    m_dlg.ShowNotice(CVelaPlayerDlg2::tr("Section saved"));
  }
}

void CClipSections::WaitForSave() {
  if (m_thread.joinable()) m_thread.join();
}

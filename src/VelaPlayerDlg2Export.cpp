// Exporting a video of the clip on show from the main window: the dialog, the progress box and the
// export's thread. The export itself is the core's (export/VideoExport.h).
#include "VelaPlayerDlg2Export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeDialog.h"
#include "VelaPlayerDlg2.h"
#include "export/ClipSection.h"
#include "platform/Trace.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"
#include "rules/SectionRules.h"
#include "rules/TripSection.h"

namespace {

// Command ids of the theme buttons, which both dialogs' OnCommand compare against; Cancel has the
// same id in the settings box and the progress box.
constexpr int kIdExport = 1, kIdCancel = 2;
// The message boxes' look: their background, colours and buttons.
const QString kThemeSection = QStringLiteral("DlgMsgBox_DeleteFile");

// Milliseconds on the steady clock, so a change to the wall clock cannot bend the export's elapsed
// time; only differences between two readings mean anything.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Turns a theme colour into a "#rrggbb" name: the low byte is red, the next green, the third blue,
// so 0x00261E1E gives "#1e1e26". The fallback text is returned as it stands when the theme has no
// such key.
QString ColourName(CThemeDialog* d, const char* key, const char* fallback) {
  COLORREF c;
  if (!d->GetConfigColor(QString::fromLatin1(key), c)) return QString::fromLatin1(fallback);
  return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)).name();
}

// The form controls in the theme's colours (the theme draws only buttons and texts).
void StyleLike(CThemeDialog* d, QWidget* form) {
  // Both names go into the sheet below through arg: the background fills every %1 and the font
  // colour every %2, so swapping them swaps the colours of every control.
  const QString back = ColourName(d, "Dlg(Back)", "#1e2026"), font = ColourName(d, "Dlg(Font)", "#e4e6ec");
  form->setStyleSheet(
      QStringLiteral("QWidget { color: %2; background: transparent; }"
                     "QComboBox, QLineEdit, QPushButton { background: %1; border: 1px solid %2;"
                     " padding: 2px 6px; }"
                     "QComboBox QAbstractItemView { background: %1; color: %2; }"
                     "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid %2; background: %1; }"
                     "QCheckBox::indicator:checked { background: #d07828; }"
                     "QProgressBar { border: 1px solid %2; background: %1; text-align: center; }"
                     "QProgressBar::chunk { background: #d07828; }")
          .arg(back, font));
}

}  // namespace

// The settings: layout, read-outs, size, quality, units and the file.
class CExportVideoDlg : public CThemeDialog {
  Q_DECLARE_TR_FUNCTIONS(CExportVideoDlg)

 public:
  // Each combo box keeps its enum value as item data, and Fill reads currentData back, so the
  // order of the items decides only what is shown and which index is the default.
  CExportVideoDlg(QWidget* owner, const QString& proposed, bool severalCameras) : CThemeDialog(nullptr, owner) {
    setModal(true);
    setObjectName(QStringLiteral("ExportVideoDialog"));
    LoadThemePath();
    LoadDialogTheme(kThemeSection);
    SetWindowText(tr("Export video"));
    SetCaptionText(QString());
    SetDrawType(1);  // the box's colour, without its picture (a question mark drawn for questions)
    resize(560, 360);
    auto* form = new QWidget(this);
    form->setGeometry(24, 20, 512, 270);
    StyleLike(this, form);
    auto* grid = new QGridLayout(form);
    int row = 0;
    auto addRow = [&](const QString& label, QWidget* w) {
      grid->addWidget(new QLabel(label, form), row, 0);
      grid->addWidget(w, row++, 1, 1, 3);
    };
    m_layout = new QComboBox(form);
    m_layout->setObjectName(QStringLiteral("layout"));
    const std::pair<QString, clipexport::Layout> layouts[] = {
        {tr("Front camera only"), clipexport::Layout::kFront}, {tr("Picture in picture"), clipexport::Layout::kPip},
        {tr("Side by side"), clipexport::Layout::kSide},       {tr("One above the other"), clipexport::Layout::kStack},
        {tr("Grid of four"), clipexport::Layout::kGrid},       {tr("Cross of four"), clipexport::Layout::kCross}};
    for (const auto& [text, layout] : layouts) m_layout->addItem(text, int(layout));
    // Index 1 is picture in picture and index 0 front only, following the order of the array
    // above: the default follows whether more than one camera has pictures.
    m_layout->setCurrentIndex(severalCameras ? 1 : 0);
    addRow(tr("Layout"), m_layout);
    m_size = new QComboBox(form);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->addItem(tr("1080p"), int(clipexport::OutputSize::k1080));
    m_size->addItem(tr("720p"), int(clipexport::OutputSize::k720));
    m_size->addItem(tr("As the front camera"), int(clipexport::OutputSize::kSource));
    addRow(tr("Size"), m_size);
    m_quality = new QComboBox(form);
    m_quality->setObjectName(QStringLiteral("quality"));
    m_quality->addItem(tr("Fast"), int(clipexport::Quality::kFast));
    m_quality->addItem(tr("Balanced"), int(clipexport::Quality::kBalanced));
    m_quality->addItem(tr("Small file"), int(clipexport::Quality::kSmall));
    // Index 1, Balanced, is the default quality.
    m_quality->setCurrentIndex(1);
    addRow(tr("Quality"), m_quality);
    m_units = new QComboBox(form);
    m_units->addItem(tr("km/h"), int(clipexport::Units::kKmh));
    m_units->addItem(tr("mph"), int(clipexport::Units::kMph));
    addRow(tr("Speed unit"), m_units);
    grid->addWidget(new QLabel(tr("Read-outs"), form), row, 0);
    const std::pair<QString, unsigned> readouts[] = {
        {tr("Clock"), clipexport::kClock},       {tr("Speed"), clipexport::kSpeed},
        {tr("Position"), clipexport::kPosition}, {tr("Heading"), clipexport::kHeading},
        {tr("G-force"), clipexport::kGForce},    {tr("Events"), clipexport::kEvents},
        {tr("Track map"), clipexport::kMap}};
    int i = 0;
    // Each box carries its bit in the "overlay" property for Fill to OR together; only Clock and
    // Speed start checked.
    for (const auto& [text, bit] : readouts) {
      auto* box = new QCheckBox(text, form);
      box->setChecked(bit & (clipexport::kClock | clipexport::kSpeed));
      box->setProperty("overlay", bit);
      m_readouts.push_back(box);
      // Three boxes a row in columns 1 to 3: boxes 0–2 share the first row, 3–5 the next and box 6
      // the third.
      grid->addWidget(box, row + i / 3, 1 + i % 3);
      ++i;
    }
    // Rounds up to whole rows: 7 boxes give (7 + 2) / 3 = 3 rows, so the file row comes after the
    // last box.
    row += (i + 2) / 3;
    m_file = new QLineEdit(proposed, form);
    m_file->setObjectName(QStringLiteral("file"));
    auto* browse = new QPushButton(QStringLiteral("…"), form);
    QObject::connect(browse, &QPushButton::clicked, form, [this] { Browse(); });
    grid->addWidget(new QLabel(tr("File"), form), row, 0);
    grid->addWidget(m_file, row, 1, 1, 2);
    grid->addWidget(browse, row++, 3);
    // The theme's buttons carry their own captions; ours say what they do here.
    m_export = AddThemeButton(kIdExport, QRect(150, 310, 110, 30), tr("Export"), QStringLiteral("BtnYes"));
    m_export->SetCaption(tr("Export"));
    AddThemeButton(kIdCancel, QRect(300, 310, 110, 30), tr("Cancel"), QStringLiteral("BtnNo"))
        ->SetCaption(tr("Cancel"));
  }

  // The choices onto a request that names the inputs and the piece.
  void Fill(clipexport::ExportRequest* rq) const {
    // The stored int is cast back to the enum it was made from in the constructor.
    rq->layout = static_cast<clipexport::Layout>(m_layout->currentData().toInt());
    rq->size = static_cast<clipexport::OutputSize>(m_size->currentData().toInt());
    rq->quality = static_cast<clipexport::Quality>(m_quality->currentData().toInt());
    rq->units = static_cast<clipexport::Units>(m_units->currentData().toInt());
    rq->overlays = 0;
    for (QCheckBox* box : m_readouts)
      if (box->isChecked()) rq->overlays |= box->property("overlay").toUInt();
    // The name goes to the core in the local 8-bit file-name encoding, not as UTF-8 text.
    rq->output = QFile::encodeName(m_file->text()).toStdString();
    // Replacing is allowed only when the file dialog found the file already there and the text
    // still names exactly that file; typing another name, or editing this one, turns it off again.
    rq->replace = m_replaceAgreed && m_file->text() == m_agreedName;
  }
  CThemeButton* ExportButton() const { return m_export; }

 protected:
  // Export and Cancel end the modal exec with Accepted or Rejected; any other id is reported as
  // not handled.
  bool OnCommand(int id, int) override {
    if (id == kIdExport) {
      done(Accepted);
      return true;
    }
    if (id == kIdCancel) {
      done(Rejected);
      return true;
    }
    return false;
  }

 private:
  void Browse() {
    // The file dialog asks before an existing file is chosen: that answer is the user's agreement.
    const QString chosen =
        QFileDialog::getSaveFileName(this, tr("Export video"), m_file->text(), tr("MP4 files (*.mp4)"));
    if (chosen.isEmpty()) return;
    // ".mp4" is appended unless the name already ends with it in any case, so "trip" becomes
    // "trip.mp4" and "trip.MP4" stays as it is.
    m_file->setText(chosen.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive) ? chosen : chosen + ".mp4");
    // Checked on the final name, after the extension has been added.
    m_replaceAgreed = QFileInfo::exists(m_file->text());
    m_agreedName = m_file->text();
  }

  QComboBox *m_layout, *m_size, *m_quality, *m_units;
  std::vector<QCheckBox*> m_readouts;
  QLineEdit* m_file;
  CThemeButton* m_export = nullptr;
  bool m_replaceAgreed = false;
  QString m_agreedName;
};

// The share done, the time left and Cancel. Not modal: the window goes on meanwhile.
class CExportProgressDlg : public CThemeDialog {
  Q_DECLARE_TR_FUNCTIONS(CExportProgressDlg)

 public:
  // The box keeps a reference to the job; Start creates it and OnFinished hides and deletes it, so
  // the job outlives it.
  CExportProgressDlg(QWidget* owner, CVideoExport& job) : CThemeDialog(nullptr, owner), m_job(job) {
    setObjectName(QStringLiteral("ExportProgressBox"));
    LoadThemePath();
    LoadDialogTheme(kThemeSection);
    SetWindowText(tr("Exporting video"));
    SetCaptionText(QString());
    SetDrawType(1);
    resize(400, 150);
    auto* form = new QWidget(this);
    form->setGeometry(24, 20, 352, 70);
    StyleLike(this, form);
    auto* box = new QVBoxLayout(form);
    m_bar = new QProgressBar(form);
    // A range of 0 to 1000 gives the bar steps of a tenth of a percent; Share divides by 1000
    // again.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_text = new QLabel(tr("Starting..."), form);
    m_text->setObjectName(QStringLiteral("progressText"));
    box->addWidget(m_bar);
    box->addWidget(m_text);
    m_cancel = AddThemeButton(kIdCancel, QRect(145, 105, 110, 30), tr("Cancel"), QStringLiteral("BtnNo"));
    m_cancel->SetCaption(tr("Cancel"));
  }
  // Share 0.4567 with 12.6 s left sets the bar to 456 and the text to "45 % done, about 13 s
  // left"; a negative time leaves the estimate out of the text.
  void Show(double share, double secondsLeft) {
    m_bar->setValue(int(share * 1000));
    m_text->setText(secondsLeft >= 0
                        ? tr("%1 % done, about %2 s left").arg(int(share * 100)).arg(int(secondsLeft + 0.5))
                        : tr("%1 % done").arg(int(share * 100)));
  }
  CThemeButton* CancelButton() const { return m_cancel; }
  double Share() const { return m_bar->value() / 1000.0; }

 protected:
  // Only Cancel is handled: it asks the export to stop and the box stays open, saying so, until
  // OnFinished hides it.
  bool OnCommand(int id, int) override {
    if (id != kIdCancel) return false;
    m_job.Cancel();
    m_text->setText(tr("Cancelling..."));
    return true;
  }
  // Overriding reject keeps the box open on Esc or a close request; it goes away only when
  // OnFinished hides it.
  void reject() override { m_job.Cancel(); }  // Esc cancels too; the box closes when the export has stopped

 private:
  CVideoExport& m_job;
  QProgressBar* m_bar;
  QLabel* m_text;
  CThemeButton* m_cancel;
};

// The m_key check makes a second call a no-op; the shortcut is a child of the window, so Qt
// deletes it with the window and the QPointer then reads null.
void CVideoExport::InstallKey() {
  if (m_key) return;
  // Ctrl+S (save a section) is the window's own key; with Shift it reaches this shortcut.
  m_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &m_dlg);
  QObject::connect(m_key.data(), &QShortcut::activated, &m_dlg, [this] { OpenDialog(); });
}

// Fills the four camera lists with the trip files from part first to part last inclusive, plus the
// times within that piece; false when the piece is not valid or the front camera lacks a file in
// any part.
bool CVideoExport::PieceOfTrip(clipexport::ExportRequest* rq) const {
  const KFFMpegPlayer& player = *m_dlg.m_pPlayer;
  const section::TripFiles files =
      section::FilesOfPiece(m_dlg.m_sections.TripPiece(), m_dlg.m_sections.TripParts());
  if (!files.valid) return false;
  // Only the files the piece touches; each camera's lined up with the front's, "" where it has none.
  std::vector<std::string>* lists[] = {&rq->front, &rq->rear, &rq->ch2, &rq->ch3};
  for (int ch = 0; ch < 4; ++ch) {
    std::vector<std::string> names;
    bool any = false;
    // One name per part, "" where this camera has no file for it, so index k of every list belongs
    // to the same part.
    for (size_t part = files.first; part <= files.last; ++part) {
      names.push_back(player.TripFile(ch, static_cast<int>(part)));
      any = any || !names.back().empty();
    }
    // A camera with no file in any part keeps its list empty rather than a list of empty names.
    if (any) *lists[ch] = std::move(names);
  }
  // An empty front list (no front file in any part) fails the size check, and one "" in it fails
  // the find.
  if (rq->front.size() != files.last - files.first + 1 ||
      std::find(rq->front.begin(), rq->front.end(), std::string()) != rq->front.end())
    return false;
  rq->from = files.from;
  rq->to = files.to;
  return true;
}

void CVideoExport::OpenDialog() {
  // At most one export at a time and none while stopped; a playing clip is paused and stays paused
  // whatever the dialog's outcome.
  if (m_running.load() || m_dlg.m_nPlayState == playback::kStopped) return;
  if (m_dlg.m_nPlayState == playback::kPlaying) m_dlg.MoviePause();
  clipexport::ExportRequest rq;
  const std::string& playing = m_dlg.m_pPlayer->m_strFile[0];
  if (playing.empty()) return;
  if (m_dlg.m_pPlayer->PlaysTrip()) {
    // A drive played as one: the piece between the marks, whichever of its files they lie in.
    if (!PieceOfTrip(&rq)) return;
  } else {
    // An invalid section ends here, leaving the clip paused.
    const section::Range range = m_dlg.CurrentSection();
    if (!range.valid) return;
    rq.front = {playing};
    std::vector<std::string>* others[] = {&rq.rear, &rq.ch2, &rq.ch3};
    // Channel ch goes to others[ch - 1]: 1 is rear, 2 and 3 the extra channels.
    for (int ch = 1; ch < 4; ++ch) {
      const std::string& f = m_dlg.m_pPlayer->m_strFile[ch];
      // The same file again is the second picture stream of the front file: the export finds it itself.
      if (!f.empty() && f != playing) others[ch - 1]->push_back(f);
    }
    rq.from = range.start;
    rq.to = range.end;
  }
  // Copied now, because rq is moved into Start below.
  const std::string front = rq.front.front();
  // The user's Movies folder, or home when the platform names none; mkpath creates it if needed.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  // Named after the piece's first clip and the two times in it, as sections are; a name already
  // taken gets a number.
  std::string name = section::FileName(std::string(pathtext::FileNameOf(front)), rq.from, rq.to);
  // The extension from FileName becomes ".mp4"; with no dot at all, find_last_of gives npos and
  // the whole name is kept before ".mp4".
  name = name.substr(0, name.find_last_of('.')) + ".mp4";
  const std::string base = QFile::encodeName(folder).toStdString() + '/' + name;
  std::string proposed = base;
  // From n = 2 up to 999, numbered names are tried until neither the video nor its GPX file
  // exists; if 999 is reached, that numbered name is proposed as it is.
  for (int n = 2; n < 1000 && (QFileInfo::exists(QFile::decodeName(proposed.c_str())) ||
                               QFileInfo::exists(QFile::decodeName(clipexport::GpxNameFor(proposed).c_str())));
       ++n)
    proposed = clipexport::NumberedName(base, n);
  m_dlg.HidePopupLists();
  // More than one camera counts when a rear file is listed or channel 1 plays the front file
  // itself as its second picture stream.
  CExportVideoDlg dialog(&m_dlg, QFile::decodeName(proposed.c_str()),
                         !rq.rear.empty() || m_dlg.m_pPlayer->m_strFile[1] == playing);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.Fill(&rq);
  // A refused request is reported to the user; the reason is kept in LastResult.
  if (!Start(std::move(rq))) m_dlg.ShowNotice(QCoreApplication::translate("CVideoExport", "Video not exported"));
}

// Validation happens before anything starts, and its message is kept in m_last so LastResult
// explains a false return without a thread ever running.
bool CVideoExport::Start(clipexport::ExportRequest request) {
  if (m_running.load()) return false;
  if (std::string problem = clipexport::CheckRequest(request); !problem.empty()) {
    TRACE_ERR("export: %s\n", problem.c_str());
    m_last = clipexport::ExportResult();
    m_last.error = problem;
    return false;
  }
  // Reaps an earlier thread that has ended but was not joined, so the move-assignment below never
  // meets a joinable thread.
  if (m_thread.joinable()) m_thread.join();
  m_cancel.store(false);
  m_done.store(0);
  // Seeds the total from the range until the first progress report: 10 to 25 gives 15, and a
  // reversed or empty range gives 0, which OnProgressTimer shows as 0 %.
  m_total.store(request.to > request.from ? request.to - request.from : 0);
  m_startedMs.store(NowMs());
  m_running.store(true);
  TRACE("export: started, %s\n", request.output.c_str());
  m_progressBox = new CExportProgressDlg(&m_dlg, *this);
  m_progressBox->show();
  // The timer is a child of the box, so deleting the box in OnFinished deletes the timer with it.
  m_timer = new QTimer(m_progressBox);
  QObject::connect(m_timer.data(), &QTimer::timeout, m_progressBox.data(), [this] { OnProgressTimer(); });
  m_timer->start(200);
  m_dlg.ShowNotice(QCoreApplication::translate("CVideoExport", "Exporting video..."));
  // Runs on the export thread: it stores the counters the timer reads and returns false once
  // Cancel or Stop has set m_cancel, which asks the export to stop.
  request.progress = [this](const clipexport::ExportProgress& p) {
    m_done.store(p.done);
    m_total.store(p.total);
    return !m_cancel.load();
  };
  // The request, with its callback that holds this, moves into the thread; the destructor's Stop
  // joins it before this object goes away.
  m_thread = std::thread([this, request = std::move(request)] {
    const clipexport::ExportResult result = clipexport::ExportVideo(request);
    // The result is queued to the window's thread, so OnFinished and every widget change it makes
    // run there.
    QMetaObject::invokeMethod(
        &m_dlg, [this, result] { OnFinished(result); }, Qt::QueuedConnection);
  });
  return true;
}

// Nothing to show once the box has been deleted.
void CVideoExport::OnProgressTimer() {
  if (!m_progressBox) return;
  const double total = m_total.load(), done = m_done.load();
  // Clamped to 0..1; a total of 0 gives share 0 instead of a division by zero.
  const double share = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0;
  const double spent = (NowMs() - m_startedMs.load()) / 1000.0;
  // The estimate assumes an even pace: 25 % done after 30 s gives 30 × 0.75 / 0.25 = 90 s left.
  // Below 2 % it passes -1 and the text shows the share only.
  static_cast<CExportProgressDlg*>(m_progressBox.data())->Show(share, share > 0.02 ? spent * (1 - share) / share : -1);
}

void CVideoExport::OnFinished(const clipexport::ExportResult& result) {
  // The thread posted this call as its last step, so joining here only waits for it to return.
  if (m_thread.joinable()) m_thread.join();
  m_running.store(false);
  m_last = result;
  // Not close(): the box answers a close (Esc, the window manager) by cancelling.
  if (m_progressBox) {
    m_progressBox->hide();
    // deleteLater lets the box's own events finish before it goes; the timer goes with it.
    m_progressBox->deleteLater();
  }
  // During shutdown the result is kept but no notice is shown.
  if (m_dlg.m_bShutDown) return;
  if (result.ok) {
    TRACE("export: %s, %lld pictures\n", result.output.c_str(), static_cast<long long>(result.pictures));
    m_dlg.ShowNotice(QCoreApplication::translate("CVideoExport", "Video exported"));
  } else if (result.cancelled) {
    TRACE("export: cancelled\n");
    m_dlg.ShowNotice(QCoreApplication::translate("CVideoExport", "Export cancelled"));
  } else {
    TRACE_ERR("export: %s\n", result.error.c_str());
    m_dlg.ShowNotice(QCoreApplication::translate("CVideoExport", "Video not exported"));
  }
}

// Sets the cancel flag that the progress callback reports on its next call, then waits for
// ExportVideo to return.
void CVideoExport::Stop() {
  m_cancel.store(true);
  if (m_thread.joinable()) m_thread.join();
  m_running.store(false);
}

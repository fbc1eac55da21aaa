// The main window's video export: Ctrl+Shift+S opens a dialog (layout, read-outs, size, quality,
// units, the file), the export runs on a thread of its own while a progress box shows the share
// done and the time left, with Cancel; the window stays usable (VelaPlayerDlg2Export.cpp).
#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <string>
#include <thread>

#include "ThemeClass/ThemeDialog.h"
#include "export/VideoExport.h"

class CVelaPlayerDlg2;
class QShortcut;
class QTimer;

class CVideoExport {
 public:
  explicit CVideoExport(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  ~CVideoExport() { Stop(); }
  CVideoExport(const CVideoExport&) = delete;
  CVideoExport& operator=(const CVideoExport&) = delete;

  // Ctrl+Shift+S on the window (made once the window is).
  void InstallKey();
  // The dialog for the clip on show: its marks (or the whole clip) and its cameras' files; on a drive
  // played as one, the piece between the marks on the drive's timeline and the files it touches.
  void OpenDialog();
  // Runs an export with the progress box; false when one runs already or nothing plays.
  bool Start(clipexport::ExportRequest request);
  void Cancel() { m_cancel.store(true); }
  // Shutdown: a running export is cancelled and waited for.
  void Stop();

  bool Running() const { return m_running.load(); }
  CThemeDialog* ProgressBox() const { return m_progressBox.data(); }  // while an export runs
  // The last export's result (after it ended).
  const clipexport::ExportResult& LastResult() const { return m_last; }

 private:
  bool PieceOfTrip(clipexport::ExportRequest* rq) const;
  void OnProgressTimer();
  void OnFinished(const clipexport::ExportResult& result);

  CVelaPlayerDlg2& m_dlg;
  QPointer<QShortcut> m_key;
  QPointer<CThemeDialog> m_progressBox;
  QPointer<QTimer> m_timer;
  std::thread m_thread;
  std::atomic<bool> m_running{false}, m_cancel{false};
  std::atomic<double> m_done{0}, m_total{0};
  std::atomic<long long> m_startedMs{0};
  clipexport::ExportResult m_last;
};

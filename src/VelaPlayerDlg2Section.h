// The main window's section concern: the I/O marks of the clip on show and the thread that saves
// a section of each channel's file (VelaPlayerDlg2Section.cpp).
#pragma once

#include <QString>
#include <atomic>
#include <string>
#include <thread>

#include "rules/SectionRules.h"

class CVelaPlayerDlg2;

class CClipSections {
 public:
  explicit CClipSections(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  ~CClipSections() { WaitForSave(); }
  CClipSections(const CClipSections&) = delete;
  CClipSections& operator=(const CClipSections&) = delete;

  void Mark(bool start);
  void SaveDialog();
  bool SaveTo(const std::string& path);
  void OnSaved(int saved, int failed, const QString& firstError);
  section::Range Current() const;
  void WaitForSave();  // shutdown: a save under way finishes first

  // Read-outs: the marks in the clip (seconds, -1 not set) and whether a save runs.
  double MarkIn() const { return m_fIn; }
  double MarkOut() const { return m_fOut; }
  bool Saving() const { return m_bSaving.load(); }

 private:
  CVelaPlayerDlg2& m_dlg;
  double m_fIn = -1, m_fOut = -1;
  std::string m_strClip;  // the clip the marks belong to
  std::thread m_thread;
  std::atomic<bool> m_bSaving{false};
};

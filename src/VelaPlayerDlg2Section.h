// The main window's section concern: the I/O marks of the clip on show (of the drive, while a drive
// plays as one) and the thread that saves a section of each channel's file (VelaPlayerDlg2Section.cpp).
#pragma once

#include <QString>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rules/SectionRules.h"
#include "rules/TripSection.h"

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
  // The marked piece (or the whole clip) in the clip on show, in its seconds; on a drive the part of
  // the piece lying in that clip (not valid when the piece lies in other files).
  section::Range Current() const;
  // While a drive plays as one: its files on its timeline, and the piece the marks give on it.
  std::vector<section::TripPart> TripParts() const;
  section::Range TripPiece() const;
  void WaitForSave();  // shutdown: a save under way finishes first

  // Read-outs: the marks (seconds of the clip, or of the drive's timeline while a drive plays as
  // one; -1 not set) and whether a save runs.
  double MarkIn() const { return m_fIn; }
  double MarkOut() const { return m_fOut; }
  bool Saving() const { return m_bSaving.load(); }

 private:
  std::string MarksOwner() const;  // the clip, or the drive, on show
  int ShownPart() const;

  CVelaPlayerDlg2& m_dlg;
  double m_fIn = -1, m_fOut = -1;
  std::string m_strClip;  // the clip (or drive) the marks belong to
  std::thread m_thread;
  std::atomic<bool> m_bSaving{false};
};

// Themed alert with one OK button (and the X button). Its whole look comes from the theme section
// the caller names ("DlgMsgBox_Corrupted", "DlgMsgBox_CheckFile", "DlgMsgBox_DeleteFileFinish").
// Returns IDOK for OK and IDCANCEL for X.
#pragma once

#include "ThemeClass/ThemeDialog.h"

constexpr int IDD_MSGBOX = 177;
constexpr int IDC_MSGBOX_OK = 999;
constexpr int IDC_MSGBOX_EXIT = 1000;

const DialogTemplate& MsgBoxTemplate();

class CMsgBoxDlg : public CThemeDialog {
  Q_OBJECT
 public:
  explicit CMsgBoxDlg(QWidget* parent = nullptr);
  void SetSection(const QString& section) { m_strSection = section; }
  const QString& GetSection() const { return m_strSection; }
  // Sizes and themes the box (also done on first show).
  bool OnInitDialog();
  // Runs the box modally; IDOK or IDCANCEL.
  int DoModal();

  CThemeButton* m_pBtnOk = nullptr;
  CThemeButton* m_pBtnExit = nullptr;

 protected:
  bool OnCommand(int id, int code) override;
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString m_strSection;
  bool m_bInitDone = false;
};

// Shared start-up of both boxes: title, size from "Dlg(Pos)", theme section.
void MsgBoxInitTheme(CThemeDialog* box, const QString& section);

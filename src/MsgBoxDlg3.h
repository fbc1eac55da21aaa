// Themed question with Yes and No ("DlgMsgBox_DeleteFile"). Returns 6 for Yes and 7 for No.
#pragma once

#include "ThemeClass/ThemeDialog.h"

constexpr int IDD_MSGBOX3 = 200;
// The button ids are the same numbers as the answers 6 and 7 that the box returns.
constexpr int IDC_MSGBOX_YES = 6;
constexpr int IDC_MSGBOX_NO = 7;

const DialogTemplate& MsgBox3Template();

class CMsgBoxDlg3 : public CThemeDialog {
  Q_OBJECT
 public:
  explicit CMsgBoxDlg3(QWidget* parent = nullptr);
  void SetSection(const QString& section) { m_strSection = section; }
  const QString& GetSection() const { return m_strSection; }
  void SetSecondText(const QString& text) { m_strSecond = text; }
  bool OnInitDialog();
  int DoModal();

  CThemeButton* m_pBtnYes = nullptr;
  CThemeButton* m_pBtnNo = nullptr;

 protected:
  bool OnCommand(int id, int code) override;
  void showEvent(QShowEvent*) override;

 private:
  QString m_strSection;
  QString m_strSecond;
  // Set by the first OnInitDialog, so later calls from showEvent or DoModal return at once.
  bool m_bInitDone = false;
};

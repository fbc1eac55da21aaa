/*
 * The Yes/No box: the same start-up as the alert (title, stored size, theme section), with YES and
 * NO made as theme buttons. It is initialised once, on DoModal or on the first show. Each button
 * ends the dialog with its own answer, IDYES or IDNO.
 */
#include "MsgBoxDlg3.h"

#include "MsgBoxDlg.h"

const DialogTemplate& MsgBox3Template() {
  static const DialogTemplate t{IDD_MSGBOX3, 237, 99,
                                {
                                    {IDC_MSGBOX_YES, "Button", 50, 74, 56, 16, "YES", BS_PUSHBUTTON},
                                    {IDC_MSGBOX_NO, "Button", 131, 74, 56, 16, "NO", BS_PUSHBUTTON},
                                }};
  return t;
}

CMsgBoxDlg3::CMsgBoxDlg3(QWidget* parent) : CThemeDialog(&MsgBox3Template(), parent) { setModal(true); }

bool CMsgBoxDlg3::OnInitDialog() {
  if (m_bInitDone) return true;
  m_bInitDone = true;
  // Shared with the alert, so both boxes follow the same size rule and theme loading.
  MsgBoxInitTheme(this, m_strSection);
  m_pBtnYes = qobject_cast<CThemeButton*>(CreateThemeControl(IDC_MSGBOX_YES, "BtnYes"));
  m_pBtnNo = qobject_cast<CThemeButton*>(CreateThemeControl(IDC_MSGBOX_NO, "BtnNo"));
  return true;
}

int CMsgBoxDlg3::DoModal() {
  OnInitDialog();
  return exec();
}

void CMsgBoxDlg3::showEvent(QShowEvent* e) {
  OnInitDialog();
  CThemeDialog::showEvent(e);
}

bool CMsgBoxDlg3::OnCommand(int id, int) {
  if (id == IDC_MSGBOX_YES) {
    done(IDYES);
    return true;
  }
  if (id == IDC_MSGBOX_NO) {
    done(IDNO);
    return true;
  }
  // Any other id is reported as not handled here.
  return false;
}

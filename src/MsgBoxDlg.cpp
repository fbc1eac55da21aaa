/*
 * Builds the one-button alert from a fixed template and a caller-named theme section. The shared
 * start-up sets the title, reads the box's stored size, holds it to the screens and loads the
 * section's look; OK and X are then made as theme buttons. Initialisation runs once, on DoModal or
 * on the first show, whichever comes first. OK, Enter and X all end the dialog through done().
 */
#include "MsgBoxDlg.h"

#include <QKeyEvent>

#include "platform/Trace.h"

const DialogTemplate& MsgBoxTemplate() {
  // A function-local static, built on the first call and then shared by every alert.
  static const DialogTemplate t{IDD_MSGBOX, 244, 134,
                                {
                                    {IDC_MSGBOX_EXIT, "Button", 226, 3, 15, 12, "X", BS_PUSHBUTTON},
                                    {IDC_MSGBOX_OK, "Button", 92, 108, 60, 17, "OK", BS_PUSHBUTTON},
                                }};
  return t;
}

void MsgBoxInitTheme(CThemeDialog* box, const QString& section) {
  box->SetWindowText(QStringLiteral("Ovrano Viewer Alert"));
  RECT rc;
  if (::GetConfigPos(section.toStdString(), "Dlg(Pos)", rc)) {
    // The box's size only, held to the screens; an empty one keeps the built-in size.
    const long w = std::clamp(rc.right - rc.left, 0L, 1L << 24);
    const long h = std::clamp(rc.bottom - rc.top, 0L, 1L << 24);
    const QRect held = HoldWindowRect(QRect(0, 0, int(w), int(h)));
    TRACE("Dlg(Pos) width=%d height=%d\n", held.width(), held.height());
    // An empty held size leaves the template's own size in place.
    if (!held.isEmpty()) box->resize(held.size());
  } else {
    TRACE_ERR("'%s' Can't get Dlg(Pos)\n", qPrintable(section));
  }
  LoadThemePath();
  box->LoadDialogTheme(section);
}

CMsgBoxDlg::CMsgBoxDlg(QWidget* parent) : CThemeDialog(&MsgBoxTemplate(), parent) { setModal(true); }

bool CMsgBoxDlg::OnInitDialog() {
  // DoModal and showEvent both call this; the guard keeps the buttons from being created twice.
  if (m_bInitDone) return true;
  m_bInitDone = true;
  MsgBoxInitTheme(this, m_strSection);
  // qobject_cast gives null when the created control is not a theme button.
  m_pBtnOk = qobject_cast<CThemeButton*>(CreateThemeControl(IDC_MSGBOX_OK, "BtnOk"));
  m_pBtnExit = qobject_cast<CThemeButton*>(CreateThemeControl(IDC_MSGBOX_EXIT, "BtnExit"));
  return true;
}

int CMsgBoxDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CMsgBoxDlg::showEvent(QShowEvent* e) {
  OnInitDialog();
  CThemeDialog::showEvent(e);
}

// Enter answers OK (the buttons take no keyboard focus); Esc cancels as in any dialog.
void CMsgBoxDlg::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
    done(IDOK);
    return;
  }
  CThemeDialog::keyPressEvent(e);
}

bool CMsgBoxDlg::OnCommand(int id, int) {
  if (id == IDC_MSGBOX_OK) {
    done(IDOK);
    return true;
  }
  if (id == IDC_MSGBOX_EXIT) {
    done(IDCANCEL);
    return true;
  }
  // Any other id is reported as not handled here.
  return false;
}

// Base of every themed window: a QDialog built from a dialog template, with its background, caption
// and controls drawn from a theme section (ConfigPos/Color/Image/Text/Value.ini).
//
// Derived windows: construct with their template, then in their set-up call LoadThemePath(),
// LoadDialogTheme(section) and CreateThemeControl(id, name) for each control they want themed.
// Window messages (PostMessage/SendMessage) arrive in WindowProc; button clicks arrive as WM_COMMAND
// (OnCommand); timers by id arrive in OnTimer.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ThemeClass/DialogTemplate.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemePicture.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "ThemeClass/ThemeToolTip.h"
#include "ThemeClass/ThemeTypes.h"
#include "platform/WindowTimer.h"

constexpr UINT kRepaintTimerId = 1127;
constexpr int kFrameImageCount = 17;

class CThemeDialog : public QDialog {
  Q_OBJECT
 public:
  // `tmpl` may be null (a window with no template items); it must outlive the dialog.
  CThemeDialog(const DialogTemplate* tmpl, QWidget* owner = nullptr);
  ~CThemeDialog() override;

  // Theme.
  void LoadDialogTheme(const QString& name);
  CThemeWnd* CreateThemeControl(int nID, const QString& name = QString());
  // A themed control of a kind with no template item behind it.
  CThemeButton* AddThemeButton(int nID, const QRect& rect, const QString& text, const QString& name);
  CThemeStatic* AddThemeStatic(int nID, const QRect& rect, const QString& text, const QString& name);
  CThemeSlider* AddThemeSlider(int nID, const QRect& rect, const QString& name, bool vertical = false);
  CThemePicture* AddThemePicture(int nID, const QRect& rect, const QString& name);

  BOOL SetBackImageOnFocus(const std::string& file);
  BOOL SetBackImageOnKillFocus(const std::string& file);
  BOOL SetFrameImages(const std::array<std::string, kFrameImageCount>& names);
  BOOL SetTransparentColor(COLORREF color);
  BOOL SetAlpha(int alpha);
  void SetTransparentByColor(BOOL on);
  void SetPanelShown(BOOL shown);
  BOOL IsPanelShown() const { return m_bPanelShown; }
  void ReloadButtonImage(CThemeButton* button, const QString& name);
  void ReloadStaticImage(CThemeStatic* st, const QString& name);
  void ReloadSliderImages(CThemeSlider* slider, const QString& name);

  BOOL GetConfigPos(const QString& key, RECT& rc) const;
  BOOL GetConfigColor(const QString& key, COLORREF& c) const;
  BOOL GetConfigImage(const QString& key, std::string& name) const;
  BOOL GetConfigText(const QString& key, std::string& text) const;
  BOOL GetConfigValue(const QString& key, int& v) const;

  // Window title, registered for finding the window by it.
  void SetWindowText(const QString& title);
  void SetBackColor(COLORREF c) { m_clrBack = c; update(); }
  void SetCaptionText(const QString& caption);  // "\n" escapes break lines
  void SetCaptionArea(const RECT& rc) { m_rcCaptionArea = rc; update(); }
  void SetDrawType(int type) { m_nBackDrawType = type; update(); }

  // Minimise / maximise toggle / close.
  void OnMinimize();
  void OnMaximizeToggle();
  void OnClose();
  virtual void OnOK();
  virtual void OnCancel();

  // Timers by id.
  UINT SetTimer(UINT id, UINT elapseMs) { return m_timers.SetTimer(id, elapseMs); }
  BOOL KillTimer(UINT id) { return m_timers.KillTimer(id) ? TRUE : FALSE; }
  bool IsTimerActive(UINT id) const { return m_timers.IsActive(id); }

  // Look-ups.
  int GetTemplateId() const { return m_tmpl ? m_tmpl->id : 0; }
  const QString& GetThemeName() const { return m_strThemeName; }
  CThemeWnd* GetThemeControl(int nID) const;
  CThemeButton* GetThemeButton(int nID) const;
  CThemeStatic* GetThemeStatic(int nID) const;
  CThemeSlider* GetThemeSlider(int nID) const;
  CThemePicture* GetThemePicture(int nID) const;
  const std::vector<CThemeButton*>& Buttons() const { return m_arrButtons; }
  const std::vector<CThemeStatic*>& Statics() const { return m_arrStatics; }
  const std::vector<CThemeSlider*>& Sliders() const { return m_arrSliders; }
  const std::vector<CThemePicture*>& Pictures() const { return m_arrPictures; }
  // Rectangle of a template item in pixels (empty when there is none).
  QRect GetTemplateItemRect(int nID) const;

  int GetBackDrawType() const { return m_nBackDrawType; }
  COLORREF GetBackColor() const { return m_clrBack; }
  int GetAlpha() const { return m_nAlpha; }
  BOOL IsColorKeyOn() const { return m_bTransparentByColor; }
  COLORREF GetKeyColor() const { return m_clrKey; }
  const QString& GetCaption() const { return m_strCaption; }
  BOOL IsChildPanel() const { return m_bChild; }

  // The window's background and caption as they are painted (for tests and the colour key).
  void RenderBackground(QPainter& p, const QSize& client) const;

 protected:
  // Set before LoadDialogTheme by a window that fits itself to the screen afterwards.
  bool m_bPlacesItself = false;
  // Every WindowMessage reaches here; the base handles WM_COMMAND (-> OnCommand) and the
  // left-button messages re-posted by statics (-> OnLButtonDown / OnLButtonUp).
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // A click on a button: id and notification code. Returns true when handled.
  virtual bool OnCommand(int id, int code);
  virtual void OnTimer(UINT id);
  // Left-button press on the window (or on a text static), in client coordinates.
  virtual void OnLButtonDown(const QPoint& pt);
  virtual void OnLButtonUp(const QPoint& pt);
  // The window moves itself while dragged; derived windows may adjust the proposed rectangle
  // (snapping). `grab` is the press point in client coordinates.
  void BeginWindowDrag(const QPoint& grab);
  virtual void OnMoving(QRect& proposed, const QPoint& cursorGlobal);
  bool IsDragging() const { return m_bDragging; }

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void timerEvent(QTimerEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void accept() override;
  void reject() override;

  void LayoutThemeControls();
  void UpdateColorKeyMask();

  const DialogTemplate* m_tmpl;
  QWidget* m_pOwner;
  std::string m_strImageFolder = "Image/";
  std::string m_strConfigFolder = "Config/";
  QString m_strThemeName;

  COLORREF m_clrBack = RGB(207, 224, 240);
  int m_nBackDrawType = 1;
  int m_nFillType = 0;
  int m_nImageAlign = 0;
  QImage m_imgBackFocus;
  QImage m_imgBackKillFocus;
  bool m_bHasKillFocusImage = false;
  std::array<QImage, kFrameImageCount> m_imgFrame;

  QString m_strCaption;
  RECT m_rcCaptionArea{27, 8, 170, 24};
  COLORREF m_clrCaption = RGB(255, 255, 255);
  COLORREF m_clrShadow = RGB(0, 0, 0);
  int m_nCaptionSize = 12;
  BOOL m_bCaptionBold = TRUE;
  int m_nCaptionAlign = 4;

  BOOL m_bChild = FALSE;
  BOOL m_bTransparentByColor = FALSE;
  COLORREF m_clrKey = kMagenta;
  int m_nAlpha = 255;
  bool m_bActive = false;
  BOOL m_bPanelShown = TRUE;

  std::unique_ptr<CThemeToolTip> m_pToolTip;
  std::vector<CThemeStatic*> m_arrStatics;
  std::vector<CThemeButton*> m_arrButtons;
  std::vector<CThemeSlider*> m_arrSliders;
  std::vector<CThemePicture*> m_arrPictures;
  std::vector<int> m_consumedItems;

  WindowTimers m_timers{this};
  bool m_bDragging = false;
  QPoint m_ptGrab;
  bool m_bTitleRegistered = false;

 private:
  void DrawFrame(QPainter& p, int W, int H) const;
  template <typename T>
  T* AddControl(std::vector<T*>& list, T* ctrl, const QRect& rect, const QString& name, const char* pattern);
};

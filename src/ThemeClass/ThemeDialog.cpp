/*
 * Implements the themed dialog. The constructor sizes the window from its template.
 * LoadDialogTheme reads one theme section into colours, caption, pictures and transparency, and
 * CreateThemeControl and the Add* methods make child controls that load their own keys from the
 * same section. RenderBackground paints everything: a fill, then one of three background kinds
 * chosen by m_nBackDrawType (flat colour, a focus-dependent picture, or a seventeen-piece frame),
 * then the caption. UpdateColorKeyMask reuses that same rendering to build the window mask. Posted
 * window messages come in as a custom event routed to WindowProc, timers come through m_timers to
 * OnTimer, and a drag moves the window from mouseMoveEvent while the mouse is grabbed.
 */
#include "ThemeClass/ThemeDialog.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include "ThemeClass/ThemePaint.h"
#include "platform/Trace.h"

CThemeDialog::CThemeDialog(const DialogTemplate* tmpl, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_tmpl(tmpl), m_pOwner(owner) {
  // The window is resized only when the template gives a positive size; otherwise it keeps Qt's
  // default size.
  if (m_tmpl && m_tmpl->cx > 0 && m_tmpl->cy > 0) resize(m_tmpl->PixelSize());
  // This is allowed because RenderBackground always fills the whole client first, so Qt need not
  // clear it beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setMouseTracking(false);
  // The caption area ends as far from the right edge as it starts from the left.
  m_rcCaptionArea.right = width() - m_rcCaptionArea.left;
  // One repaint shortly after creation, once everything has its place.
  m_timers.SetTimer(kRepaintTimerId, 10);
}

// Timers are stopped first so that no tick reaches OnTimer while the object is being torn down.
CThemeDialog::~CThemeDialog() {
  m_timers.KillAll();
  UnregisterWindow(this);
  // Controls are children and go with the window; the lists only point at them.
  m_arrStatics.clear();
  m_arrButtons.clear();
  m_arrSliders.clear();
  m_arrPictures.clear();
}

// --- theme ---------------------------------------------------------------------------------------

BOOL CThemeDialog::GetConfigPos(const QString& key, RECT& rc) const {
  // Every key is looked up in the section held in m_strThemeName, so these only reach the intended
  // section after LoadDialogTheme has set it.
  return ::GetConfigPos(m_strThemeName.toStdString(), key.toStdString(), rc);
}
BOOL CThemeDialog::GetConfigColor(const QString& key, COLORREF& c) const {
  return ::GetConfigColor(m_strThemeName.toStdString(), key.toStdString(), c);
}
BOOL CThemeDialog::GetConfigImage(const QString& key, std::string& name) const {
  return ::GetConfigImage(m_strThemeName.toStdString(), key.toStdString(), name);
}
BOOL CThemeDialog::GetConfigText(const QString& key, std::string& text) const {
  return ::GetConfigText(m_strThemeName.toStdString(), key.toStdString(), text);
}
BOOL CThemeDialog::GetConfigValue(const QString& key, int& v) const {
  return ::GetConfigValue(m_strThemeName.toStdString(), key.toStdString(), v);
}

void CThemeDialog::SetWindowText(const QString& title) {
  setWindowTitle(title);  // registered by changeEvent
}

void CThemeDialog::SetCaptionText(const QString& caption) {
  m_strCaption = CaptionWithLineBreaks(caption);
  update();
}

// Each key is optional: a missing key leaves the current value as it is. Dlg(Child) is read first
// because a child panel skips Dlg(Pos). Dlg(Pos) is resolved against the current size, which comes
// from the template.
void CThemeDialog::LoadDialogTheme(const QString& name) {
  std::string root = GetThemeRootPath();
  m_strImageFolder = root;
  m_strConfigFolder = root;
  m_strThemeName = name;
  RECT rc;
  COLORREF c;
  int v;
  std::string s;

  if (GetConfigValue("Dlg(Child)", v)) m_bChild = v;
  if (!m_bChild && GetConfigPos("Dlg(Pos)", rc)) {
    // An empty held rectangle means the theme gave no usable size, so the window keeps its
    // template geometry.
    const QRect r = HoldWindowRect(ResolveAnchoredRect(rc, width(), height()), m_bPlacesItself);
    if (!r.isEmpty()) setGeometry(r);
  }
  if (GetConfigPos("Dlg(CaptionArea)", rc)) m_rcCaptionArea = rc;
  if (GetConfigText("Dlg(Caption)", s)) {
    const QString text = QString::fromStdString(s);
    // The caption keeps its line breaks for painting, while the window title gets the same text on
    // one line.
    m_strCaption = CaptionWithLineBreaks(text);
    SetWindowText(CaptionWithoutLineBreaks(text));
  }
  if (GetConfigText("Dlg(ToolTip)", s)) {
    // The tooltip is created once and reused when the theme is loaded again.
    if (!m_pToolTip) m_pToolTip = std::make_unique<CThemeToolTip>(this);
    m_pToolTip->SetToolText(QString::fromStdString(s));
  }
  if (GetConfigColor("Dlg(Back)", c)) m_clrBack = c;
  if (GetConfigColor("Dlg(Font)", c)) m_clrCaption = c;
  if (GetConfigColor("Dlg(Shadow)", c)) m_clrShadow = c;
  // The same key name is read from the colour file here and from the value file below. A colour
  // here turns colour keying on; a later Dlg(TransparentByColor) value can switch the flag back
  // off.
  if (GetConfigColor("Dlg(Transparent)", c)) {
    m_clrKey = c;
    m_bTransparentByColor = TRUE;
    SetTransparentColor(c);
  }
  if (GetConfigValue("Dlg(AlignFormat)", v)) m_nCaptionAlign = v;
  if (GetConfigValue("Dlg(BackDrawType)", v)) m_nBackDrawType = v;
  if (GetConfigValue("Dlg(BackImageFillType)", v)) m_nFillType = v;
  if (GetConfigValue("Dlg(FontSize)", v)) m_nCaptionSize = v;
  if (GetConfigValue("Dlg(FontBold)", v)) m_bCaptionBold = v;
  // SetAlpha ignores values of 0 or below and clamps larger ones to 255.
  if (GetConfigValue("Dlg(Transparent)", v)) SetAlpha(v);
  if (GetConfigValue("Dlg(TransparentByColor)", v)) {
    m_bTransparentByColor = v;
    if (v) SetTransparentColor(m_clrKey);
  }
  // Dlg(Resize)=1 selects the seventeen-piece frame, and Dlg(Back) is then not read. A frame key
  // that is missing leaves its name empty, which SetFrameImages counts as a failed piece.
  if (GetConfigValue("Dlg(Resize)", v) && v == 1) {
    // The key order must match the index enum in DrawFrame, since names[i] becomes m_imgFrame[i].
    static const char* kKeys[kFrameImageCount] = {
        "Dlg(TopLeft)",      "Dlg(TopMiddle)",      "Dlg(TopRight)",  "Dlg(TopLogo)",     "Dlg(MiddleLeft)",
        "Dlg(MiddleVideo)",  "Dlg(MiddleCenter)",   "Dlg(MiddleRight)", "Dlg(MiddleLogo)", "Dlg(MiddleFileList)",
        "Dlg(SeekLeft)",     "Dlg(SeekMiddle)",     "Dlg(SeekRight)", "Dlg(BottomLeft)",  "Dlg(BottomMiddle)",
        "Dlg(BottomRight)",  "Dlg(MiniVideo)"};
    std::array<std::string, kFrameImageCount> names;
    for (int i = 0; i < kFrameImageCount; ++i) GetConfigImage(kKeys[i], names[i]);
    SetFrameImages(names);
  } else if (GetConfigImage("Dlg(Back)", s)) {
    SetBackImageOnFocus(s);
  }
  if (GetConfigImage("Dlg(BackKillFocus)", s)) SetBackImageOnKillFocus(s);
  // The mask is rebuilt once at the end so that it reflects the final colours, pictures and
  // caption.
  UpdateColorKeyMask();
  update();
}

template <typename T>
T* CThemeDialog::AddControl(std::vector<T*>& list, T* ctrl, const QRect& rect, const QString& name,
                            const char* pattern) {
  // Without a name, the control gets the pattern filled with the list size before it is added. For
  // example, the third button gets "Btn2". Controls added before LoadDialogTheme do not load any
  // keys here.
  ctrl->SetThemeName(name.isEmpty() ? QString::asprintf(pattern, static_cast<int>(list.size())) : name);
  ctrl->setGeometry(rect);
  ctrl->show();
  list.push_back(ctrl);
  if (!m_strThemeName.isEmpty()) ctrl->LoadThemeKeys(m_strThemeName.toStdString());
  return ctrl;
}

// Returns null when there is no template, no item with this id, an id already replaced, or an
// unsupported class. A class that is not handled is not recorded, so a later call tries again.
CThemeWnd* CThemeDialog::CreateThemeControl(int nID, const QString& name) {
  if (!m_tmpl) return nullptr;
  const DialogItem* item = m_tmpl->Find(nID);
  if (!item) return nullptr;
  for (int used : m_consumedItems)
    if (used == nID) return nullptr;  // already replaced
  const QString cls = QString::fromLatin1(item->className);
  const QString text = QString::fromUtf8(item->text);
  const QRect rect = item->PixelRect();
  CThemeWnd* made = nullptr;
  if (cls == QLatin1String("Button")) {
    made = AddControl(m_arrButtons, new CThemeButton(this, nID, text), rect, name, "Btn%d");
  } else if (cls == QLatin1String("Static") && (item->style & 7) == 7) {
    made = AddControl(m_arrPictures, new CThemePicture(this, nID, text), rect, name, "Picture%d");
  } else if (cls == QLatin1String("Static")) {
    made = AddControl(m_arrStatics, new CThemeStatic(this, nID, text), rect, name, "Static%d");
  } else if (cls.contains(QLatin1String("_trackbar"))) {
    made = AddControl(m_arrSliders, new CThemeSlider(this, nID, (item->style & TBS_VERT) != 0), rect, name,
                      "Slider%d");
  }
  // Recording the id stops a second call from stacking a second control on the same template item.
  if (made) m_consumedItems.push_back(nID);
  return made;
}

// The Add* methods skip the template and the consumed list, so the same id can be added twice. The
// look-ups below then return the one created first.
CThemeButton* CThemeDialog::AddThemeButton(int nID, const QRect& rect, const QString& text, const QString& name) {
  return AddControl(m_arrButtons, new CThemeButton(this, nID, text), rect, name, "Btn%d");
}
CThemeStatic* CThemeDialog::AddThemeStatic(int nID, const QRect& rect, const QString& text, const QString& name) {
  return AddControl(m_arrStatics, new CThemeStatic(this, nID, text), rect, name, "Static%d");
}
CThemeSlider* CThemeDialog::AddThemeSlider(int nID, const QRect& rect, const QString& name, bool vertical) {
  return AddControl(m_arrSliders, new CThemeSlider(this, nID, vertical), rect, name, "Slider%d");
}
CThemePicture* CThemeDialog::AddThemePicture(int nID, const QRect& rect, const QString& name) {
  return AddControl(m_arrPictures, new CThemePicture(this, nID), rect, name, "Picture%d");
}

QRect CThemeDialog::GetTemplateItemRect(int nID) const {
  const DialogItem* item = m_tmpl ? m_tmpl->Find(nID) : nullptr;
  return item ? item->PixelRect() : QRect();
}

template <typename T>
static T* FindIn(const std::vector<T*>& list, int id) {
  for (T* c : list)
    if (c->GetDlgCtrlID() == id) return c;
  return nullptr;
}
CThemeButton* CThemeDialog::GetThemeButton(int id) const { return FindIn(m_arrButtons, id); }
CThemeStatic* CThemeDialog::GetThemeStatic(int id) const { return FindIn(m_arrStatics, id); }
CThemeSlider* CThemeDialog::GetThemeSlider(int id) const { return FindIn(m_arrSliders, id); }
CThemePicture* CThemeDialog::GetThemePicture(int id) const { return FindIn(m_arrPictures, id); }
// The kinds are searched in this order, so for an id shared between kinds, the earlier kind wins.
CThemeWnd* CThemeDialog::GetThemeControl(int id) const {
  if (auto* c = GetThemeButton(id)) return c;
  if (auto* c = GetThemeStatic(id)) return c;
  if (auto* c = GetThemeSlider(id)) return c;
  return GetThemePicture(id);
}

// On success, the background switches to the picture kind (2). On failure, the old picture is
// cleared and the dialog falls back to a flat colour (1), so a stale picture is never drawn.
BOOL CThemeDialog::SetBackImageOnFocus(const std::string& file) {
  const std::string path = ResolveImagePath(file);
  QImage img;
  if (gf_LoadPictureFile(path, img)) {
    m_imgBackFocus = img;
    m_nBackDrawType = 2;
    return TRUE;
  }
  TRACE_ERR("Load picture failed: %s [%s]\n", path.c_str(), qPrintable(m_strThemeName));
  m_imgBackFocus = QImage();
  m_nBackDrawType = 1;
  return FALSE;
}

// A failed load leaves both the previous kill-focus picture and its flag unchanged.
BOOL CThemeDialog::SetBackImageOnKillFocus(const std::string& file) {
  QImage img;
  if (!gf_LoadPictureFile(ResolveImagePath(file), img)) return FALSE;
  m_imgBackKillFocus = img;
  m_bHasKillFocusImage = true;
  return TRUE;
}

// The frame is all or nothing. If even one piece is empty or fails, for example 16 of 17 loaded,
// the result is FALSE and draw type 1; the pieces that did load are kept but not drawn.
BOOL CThemeDialog::SetFrameImages(const std::array<std::string, kFrameImageCount>& names) {
  int loaded = 0;
  for (int i = 0; i < kFrameImageCount; ++i) {
    QImage img;
    if (!names[i].empty() && gf_LoadPictureFile(ResolveImagePath(names[i]), img)) {
      m_imgFrame[i] = img;
      ++loaded;
    } else {
      m_imgFrame[i] = QImage();
    }
  }
  m_nBackDrawType = loaded == kFrameImageCount ? 3 : 1;
  return loaded == kFrameImageCount ? TRUE : FALSE;
}

// Only the colour is stored when keying is off, because UpdateColorKeyMask returns early without
// m_bTransparentByColor.
BOOL CThemeDialog::SetTransparentColor(COLORREF color) {
  m_clrKey = color;
  UpdateColorKeyMask();
  if (m_nAlpha != 255) setWindowOpacity(m_nAlpha / 255.0);
  return TRUE;
}

// Zero and negative values are refused, so alpha can never make the window fully invisible. For
// example, 300 is stored as 255, and 128 gives an opacity of about 0.502.
BOOL CThemeDialog::SetAlpha(int alpha) {
  if (alpha <= 0) return FALSE;
  m_nAlpha = std::min(alpha, 255);
  setWindowOpacity(m_nAlpha / 255.0);
  if (m_bTransparentByColor) UpdateColorKeyMask();
  return TRUE;
}

void CThemeDialog::SetTransparentByColor(BOOL on) {
  m_bTransparentByColor = on;
  if (on)
    SetTransparentColor(m_clrKey);
  else
    clearMask();
}

// The background is rendered off screen, and every pixel exactly equal to the key colour is cut
// out of the widget. Because RenderBackground fills with the key colour while keying is on, any
// area not covered by a picture becomes see-through. Only top-level windows get a mask, and sizes
// of zero or above 16384 are skipped.
void CThemeDialog::UpdateColorKeyMask() {
  if (!m_bTransparentByColor || !isWindow()) return;
  if (width() <= 0 || height() <= 0 || width() > 16384 || height() > 16384) return;
  QImage img(size(), QImage::Format_RGB32);
  QPainter p(&img);
  RenderBackground(p, size());
  p.end();
  const QImage mask = img.createMaskFromColor(ToQColor(m_clrKey).rgb(), Qt::MaskInColor);  // as a widget mask this hides the key colour
  setMask(QBitmap::fromImage(mask));
}

void CThemeDialog::SetPanelShown(BOOL shown) {
  // This switches DrawFrame between its panel-shown and panel-hidden offsets.
  m_bPanelShown = shown;
  update();
}

void CThemeDialog::ReloadButtonImage(CThemeButton* button, const QString& name) {
  std::string s;
  // The picture key is the control name followed by "(Back)" in the dialog's section. A null
  // control or a missing key changes nothing.
  if (button && GetConfigImage(name + "(Back)", s)) button->SetBackImage(ResolveImagePath(s));
}
void CThemeDialog::ReloadStaticImage(CThemeStatic* st, const QString& name) {
  std::string s;
  if (st && GetConfigImage(name + "(Back)", s)) {
    st->SetBackImage(ResolveImagePath(s));
    st->update();
  }
}
void CThemeDialog::ReloadSliderImages(CThemeSlider* slider, const QString& name) {
  if (!slider) return;
  std::string s;
  if (GetConfigImage(name + "(Back)", s)) slider->SetBackImage(ResolveImagePath(s));
  if (GetConfigImage(name + "(BackProg)", s)) slider->SetBackProgImage(ResolveImagePath(s));
  if (GetConfigImage(name + "(Bar)", s)) slider->SetBarImage(ResolveImagePath(s));
}

// --- window commands -----------------------------------------------------------------------------

void CThemeDialog::OnMinimize() { showMinimized(); }
void CThemeDialog::OnMaximizeToggle() {
  if (isMaximized())
    showNormal();
  else
    showMaximized();
}
void CThemeDialog::OnClose() { OnCancel(); }

// The parent, if there is one, gets the template id as wParam before the dialog finishes with
// IDOK.
void CThemeDialog::OnOK() {
  if (QWidget* parent = parentWidget()) PostMessage(parent, WM_THEME_OK, static_cast<WPARAM>(GetTemplateId()), 0);
  QDialog::done(IDOK);
}

void CThemeDialog::OnCancel() {
  if (QWidget* parent = parentWidget())
    PostMessage(parent, WM_THEME_CANCEL, static_cast<WPARAM>(GetTemplateId()), 0);
  QDialog::done(IDCANCEL);
}

// Both are rerouted so that Escape, or any code calling accept or reject, also goes through OnOK
// or OnCancel and notifies the parent.
void CThemeDialog::accept() { OnOK(); }
void CThemeDialog::reject() { OnCancel(); }

// --- messages and timers -------------------------------------------------------------------------

LRESULT CThemeDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // The low word is the control id, and the high word is the notification code read as signed
      // 16 bits. The result is 0 when OnCommand handled the command and 1 when it did not; any
      // other message returns 0.
      return OnCommand(LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))) ? 0 : 1;
    case WM_LBUTTONDOWN:
      OnLButtonDown(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    default:
      return 0;
  }
}

bool CThemeDialog::OnCommand(int, int) { return false; }

void CThemeDialog::OnTimer(UINT id) {
  // The repaint timer is one-shot: it is killed on its first tick.
  if (id == kRepaintTimerId) {
    KillTimer(kRepaintTimerId);
    update();
  }
}

bool CThemeDialog::event(QEvent* e) {
  if (e->type() == WindowMessage::EventType()) {
    auto* m = static_cast<WindowMessage*>(e);
    // A window message is consumed here with its result stored in the event, so it never reaches
    // QDialog.
    m->result = WindowProc(m->msg, m->wParam, m->lParam);
    return true;
  }
  if (m_pToolTip) {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::Leave:
        // Mouse events are only copied to the tooltip; they still go on to QDialog and the mouse
        // handlers.
        m_pToolTip->RelayEvent(e);
        break;
      default:
        break;
    }
  }
  return QDialog::event(e);
}

void CThemeDialog::timerEvent(QTimerEvent* e) {
  UINT id = 0;
  // Only timers owned by m_timers are dispatched by id; any other timer goes to the base class.
  if (m_timers.Dispatch(e, id)) {
    OnTimer(id);
    return;
  }
  QDialog::timerEvent(e);
}

// --- mouse and dragging --------------------------------------------------------------------------

void CThemeDialog::OnLButtonDown(const QPoint&) {
  // The caption strip may show another picture once the window is active.
  update(0, 0, width(), 30);
}

void CThemeDialog::OnLButtonUp(const QPoint&) {
  // This ends a drag started by BeginWindowDrag and releases the mouse grab.
  if (m_bDragging) {
    m_bDragging = false;
    releaseMouse();
  }
}

void CThemeDialog::BeginWindowDrag(const QPoint& grab) {
  // Child panels cannot be dragged. The grab point is in client coordinates, and mouseMoveEvent
  // places the top-left corner at the cursor minus that point. For example, a grab at (100,10)
  // with the cursor at (600,310) moves the window to (500,300).
  if (!isWindow()) return;
  m_ptGrab = grab;
  m_bDragging = true;
  grabMouse();
}

void CThemeDialog::OnMoving(QRect&, const QPoint&) {}

void CThemeDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDown(e->position().toPoint());
  QDialog::mousePressEvent(e);
}

void CThemeDialog::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDragging) {
    // The drag ends on the first move seen without the left button held, even if no release
    // arrived.
    if (!(e->buttons() & Qt::LeftButton)) {
      m_bDragging = false;
      releaseMouse();
      return;
    }
    const QPoint cursor = e->globalPosition().toPoint();
    QRect proposed(cursor - m_ptGrab, frameGeometry().size());
    OnMoving(proposed, cursor);
    // Only the top-left corner of the adjusted rectangle is used; any size change made by OnMoving
    // is ignored.
    move(proposed.topLeft());
    return;
  }
  QDialog::mouseMoveEvent(e);
}

void CThemeDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonUp(e->position().toPoint());
  QDialog::mouseReleaseEvent(e);
}

// --- layout --------------------------------------------------------------------------------------

void CThemeDialog::LayoutThemeControls() {
  const int w = width(), h = height();
  // Fixed rectangles keep the place they were given. All others are resolved again against the new
  // client size and held to the desktop.
  auto place = [w, h](CThemeWnd* c) {
    const RECT& raw = c->GetRawPos();
    if (IsFixedRect(raw)) return;
    c->setGeometry(HoldControlRect(ResolveAnchoredRect(raw, w, h)));
  };
  for (auto* c : m_arrStatics) place(c);
  for (auto* c : m_arrButtons) place(c);
  for (auto* c : m_arrSliders) place(c);
  for (auto* c : m_arrPictures) place(c);
}

void CThemeDialog::resizeEvent(QResizeEvent* e) {
  // A minimised resize is skipped so that controls are not resolved against the minimised size.
  if (isMinimized()) {
    TRACE("<%s>Repaint ignore on SIZE_MINIMIZED\n", "CThemeDialog::OnSize");
    return;
  }
  LayoutThemeControls();
  UpdateColorKeyMask();
  update();
  if (m_pToolTip) m_pToolTip->UpdateTool();
  QDialog::resizeEvent(e);
}

void CThemeDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowTitleChange) {
    // Any title the window takes is the one it is found by.
    RegisterWindowTitle(this, windowTitle());
    m_bTitleRegistered = true;
  }
  if (e->type() == QEvent::ActivationChange) {
    m_bActive = isActiveWindow();
    // Only the top 30-pixel strip is repainted when activation changes.
    update(0, 0, width(), 30);
  }
  QDialog::changeEvent(e);
}

// --- painting ------------------------------------------------------------------------------------

void CThemeDialog::DrawFrame(QPainter& p, int W, int H) const {
  // These indices follow the key order of the frame pictures loaded in LoadDialogTheme.
  enum {
    TopLeft, TopMiddle, TopRight, TopLogo, MiddleLeft, MiddleVideo, MiddleCenter, MiddleRight, MiddleLogo,
    MiddleFileList, SeekLeft, SeekMiddle, SeekRight, BottomLeft, BottomMiddle, BottomRight, MiniVideo
  };
  const bool shown = m_bPanelShown;
  // A piece drawn at natural size (optionally magenta-keyed) or a source strip stretched.
  auto at = [&](int i, int x, int y, bool transparent) {
    const QImage& img = m_imgFrame[i];
    if (img.isNull()) return;
    if (transparent)
      p.drawImage(QPoint(x, y), MagentaKeyed(img));
    else
      p.drawImage(QPoint(x, y), img);
  };
  // The top-left sw×sh block of the source, clipped to the image, is stretched into the target.
  // For example, with W=800 and the panel shown, the 1×35 TopMiddle column fills 795×35 starting
  // at x=3.
  auto stretch = [&](int i, int sw, int sh, int x, int y, int w, int h) {
    const QImage& img = m_imgFrame[i];
    if (img.isNull() || w <= 0 || h <= 0) return;
    p.drawImage(QRect(x, y, w, h), img, QRect(0, 0, std::min(sw, img.width()), std::min(sh, img.height())));
  };
  p.save();
  // Smoothing is turned off so that stretched one-pixel strips keep hard edges.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  at(TopLeft, 0, 0, true);
  stretch(TopMiddle, 1, 35, 3, 0, shown ? W - 5 : W - 9, 35);
  // Hiding the panel moves the right-hand pieces 4 pixels further in, and the panel-only pieces
  // for the mini video and file list are skipped.
  at(TopRight, shown ? W - 3 : W - 7, 0, true);
  at(TopLogo, 14, 9, false);
  stretch(MiddleLeft, 3, 1, 0, 35, 3, H - 83);
  stretch(MiddleVideo, 1, 1, 3, 35, shown ? W - 314 : W - 7, H - 115);
  at(MiddleLogo, shown ? (W - 690) / 2 : (W - 374) / 2, (H - 327) / 2 + 35, false);
  if (shown) {
    stretch(MiddleCenter, 1, 1, W - 313, 35, 1, H - 115);
    at(MiniVideo, W - 312, 35, false);
  }
  stretch(MiddleRight, 3, 1, shown ? W - 3 : W - 7, 35, 3, H - 80);
  if (shown) stretch(MiddleFileList, 309, 1, W - 312, 373, 309, H - 309);
  at(SeekLeft, 3, H - 80, false);
  stretch(SeekMiddle, 1, 32, 4, H - 80, shown ? W - 318 : W - 12, 32);
  at(SeekRight, shown ? W - 315 : W - 10, H - 80, false);
  at(BottomLeft, 0, H - 48, false);
  stretch(BottomMiddle, 1, 48, 4, H - 48, shown ? W - 13 : W - 17, 48);
  at(BottomRight, shown ? W - 13 : W - 17, H - 48, false);
  p.restore();
}

void CThemeDialog::RenderBackground(QPainter& p, const QSize& client) const {
  const QRect rc(QPoint(0, 0), client);
  // While keying is on, the first fill uses the key colour, so any area the next step leaves
  // uncovered is masked away.
  p.fillRect(rc, ToQColor(m_bTransparentByColor ? m_clrKey : m_clrBack));
  switch (m_nBackDrawType) {
    case 2: {
      // The focus picture is used while the window is active, and also whenever no kill-focus
      // picture was loaded.
      const QImage& img = (m_bActive || !m_bHasKillFocusImage) ? m_imgBackFocus : m_imgBackKillFocus;
      if (!img.isNull())
        DrawPictureFill(p, img, img.rect(), rc, m_nFillType, m_nImageAlign, true);
      else
        p.fillRect(rc, ToQColor(m_clrBack));
      break;
    }
    case 3:
      DrawFrame(p, client.width(), client.height());
      break;
    default:
      p.fillRect(rc, ToQColor(m_clrBack));
      break;
  }
  // The caption is drawn last, over any background kind.
  const QRect cap = ResolveCaptionArea(m_rcCaptionArea, rc);
  DrawCaptionLines(p, cap, SplitCaptionLines(m_strCaption), m_nCaptionAlign,
                   ThemeFont(m_nCaptionSize, m_bCaptionBold), m_clrCaption, m_clrShadow);
}

void CThemeDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painting uses the same routine as the mask, so what is painted and what is cut out stay in
  // step.
  RenderBackground(p, size());
}

// The main window's layout: control positions, the channel arrangement, folding and spreading the
// right panel, maximised mode, dragging with snapping and the bottom-right resize corner. The
// geometry itself is in rules/LayoutRules; this unit applies it to the widgets.
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#ifdef OVRANO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "EventWnd.h"
#include "ListCtrlOp.h"
#include "MapDlg.h"
#include "MovieWndDlg.h"
#include "MultiMon/Monitors.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeListBox.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"
#include "rules/LayoutRules.h"
#include "rules/MapDockRules.h"

namespace {

// The size in pixels of the bottom-right square where a left press starts a resize instead of a
// drag.
constexpr int kResizeCorner = 13;
// The pictures moved for or after a docked map: where they are now, as a clip's start says it.
void TraceChannels(KFFMpegPlayer& player) {
  // Traces only the channel windows that exist and are visible.
  for (int ch = 0; ch < 4; ++ch)
    if (QWidget* wnd = player.GetMovieWnd(ch); wnd && wnd->isVisible())
      TRACE("Channel %d at %d,%d %dx%d\n", ch, wnd->x(), wnd->y(), wnd->width(), wnd->height());
}

// False only when this is an X display whose root window names no window manager
// (_NET_SUPPORTING_WM_CHECK): nothing will answer a maximise request there.
bool WindowManagerMayAct() {
#ifdef OVRANO_HAVE_XCB
  // qGuiApp is null before the application exists, and the interface is null on platforms other
  // than X11. Both cases lead to returning true.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return true;
  static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
  // With only_if_exists set to 1 the atom is not created, so a NONE reply means no client has ever
  // interned that name.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
  const xcb_atom_t check = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  // xcb replies are allocated for the caller, who must free them; free is safe on the null reply.
  free(atom);
  if (check == static_cast<xcb_atom_t>(XCB_ATOM_NONE)) return false;  // no client ever named it
  // Only the root window of the first screen is checked.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* prop =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  // At least 4 bytes means a window id is stored there, so a window manager has announced itself.
  const bool named = prop && xcb_get_property_value_length(prop) >= 4;
  free(prop);
  return named;
#else
  // Builds without XCB assume a window manager may answer.
  return true;
#endif
}

// How long a window manager gets to act on a maximise request before the window does it itself.
constexpr int kMaximiseWaitMs = 400;

}  // namespace

// Hidden before most actions so neither popup stays open over a changed window.
void CVelaPlayerDlg2::HidePopupLists() {
  if (m_pPopupList) m_pPopupList->hide();
  if (m_pFilterList) m_pFilterList->hide();
}

// The positions come from layout::LayoutPositions; the second argument is true while the panel is
// folded. Any missing widget is simply skipped.
void CVelaPlayerDlg2::LayoutControls() {
  const int W = width(), H = height();
  TRACE("GetWindowRect %d,%d,%d,%d visible=%d\n", x(), y(), x() + W, y() + H, isVisible() ? 1 : 0);
  CThemeButton* expand = GetThemeButton(IDC_BTN_EXPAND);
  const layout::ControlPositions pos = layout::LayoutPositions(W, H, !m_bWindowExpanded, expand ? expand->height() : 0);
  auto moveTo = [](QWidget* w, const QPoint& p) {
    if (w) w->move(p);
  };
  // Below the size LayoutPositions needs, the rate slider and button are hidden but still moved.
  if (!pos.showRate) TRACE_ERR("Hide rate bar due to too small screen resolution\n");
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) s->setVisible(pos.showRate);
  if (auto* b = GetThemeButton(IDC_BTN_RATE)) b->setVisible(pos.showRate);
  moveTo(GetThemeButton(IDC_BTN_RESIZE), pos.btnResize);
  moveTo(GetThemeButton(IDC_BTN_LOWRESIZE), pos.btnLowResize);
  moveTo(GetThemeButton(IDC_BTN_ONOFF), pos.btnOnOff);
  moveTo(expand, pos.btnExpand);
  if (m_pListPlay) m_pListPlay->setGeometry(pos.fileList);
  if (m_pFilterList) m_pFilterList->hide();
  // The seek slider keeps its own height and takes its position and width from the layout.
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->setGeometry(QRect(pos.seekSlider, QSize(pos.seekSliderWidth, s->height())));
  // The event markers are placed after the seek slider has its new geometry.
  PlaceEventMarkers();
  moveTo(GetThemeButton(IDC_BTN_MUTE), pos.btnMute);
  moveTo(GetThemeSlider(IDC_SLIDER_VOLUME), pos.sliderVolume);
  moveTo(GetThemeButton(IDC_BTN_RATE), pos.btnRate);
  moveTo(GetThemeSlider(IDC_SLIDER_RATE), pos.sliderRate);
  moveTo(GetThemeButton(IDC_BTN_DEL), pos.btnDel);
  moveTo(GetThemeButton(IDC_BTN_DELALL), pos.btnDelAll);
  moveTo(m_pPicLowLight, pos.lowLightPicture);
  MovePicChanelPosWnd(iPicChanelPos);
}

// Skipped before initialisation and while minimised. The docked map is placed before the channel
// view, because placing the map updates m_nMapReserve, which VideoAreaNow subtracts.
void CVelaPlayerDlg2::OnSize() {
  if (m_bInitialized && !isMinimized()) {
    // Lay out with updates held rather than hiding a top-level window (that would unmap it).
    setUpdatesEnabled(false);
    LayoutControls();
    PlaceDockedMap();
    ApplyChannelView();
    setUpdatesEnabled(true);
    update();
    ComputeHeaderZones();
  }
}

// --- channels ------------------------------------------------------------------------------------

void CVelaPlayerDlg2::ApplyChannelView() {
  // A value from 0 to 3 means one channel fills the area; any other value, -1 included, uses the
  // arranged layout.
  if (iPicChanelPos >= 0 && iPicChanelPos <= 3) {
    const QRect area = VideoAreaNow();
    int w = 0, h = 0;
    m_pPlayer->GetVideoSize(iPicChanelPos, &w, &h);
    // layout::FitOne fits the channel's picture size into the current video area.
    const QRect r = layout::FitOne(area, w, h);
    m_pPlayer->SetWindowPlacement(iPicChanelPos, r.x(), r.y(), r.width(), r.height());
    if (m_pMapDlg) m_pMapDlg->update();
  } else {
    LayoutChannels();
  }
}

void CVelaPlayerDlg2::LayoutChannels() {
  const QRect area = VideoAreaNow();
  int w0 = 0, h0 = 0;
  m_pPlayer->GetVideoSize(0, &w0, &h0);
  // Channel 0 is never treated as missing. The other flags were set when the clip was opened.
  const bool missing[4] = {false, m_bChannelMissing[1] != 0, m_bChannelMissing[2] != 0, m_bChannelMissing[3] != 0};
  const layout::ChannelRects rc = layout::ArrangeChannels(m_nVideoCh, area, w0, h0, missing);
  for (int ch = 0; ch < 4; ++ch) {
    const QRect& r = rc.rect[ch];
    // An empty rectangle leaves that window where it is.
    if (!r.isEmpty()) m_pPlayer->SetWindowPlacement(ch, r.x(), r.y(), r.width(), r.height());
    // Nothing shows while no clip is open; a stop hides the windows itself.
    if (m_nVideoCh > 0) m_pPlayer->ShowWindow(ch, rc.shown[ch] ? 1 : 0);
  }
  if (m_pMapDlg) m_pMapDlg->update();
}

// Indexes outside 0 to 3 are ignored. A window is shown only for the chosen channel, and only
// while a clip is open.
void CVelaPlayerDlg2::ShowOneChannel(int ch) {
  if (ch < 0 || ch > 3) return;
  HidePopupLists();
  iPicChanelPos = ch;
  MovePicChanelPosWnd(ch);
  for (int i = 0; i < 4; ++i) m_pPlayer->ShowWindow(i, i == ch && m_nVideoCh > 0 ? 1 : 0);
  ApplyChannelView();
}

void CVelaPlayerDlg2::OnBnClickedBtnChLayout() {
  HidePopupLists();
  // -1 returns to the arranged layout, and the marker moves to its place for -1.
  iPicChanelPos = -1;
  MovePicChanelPosWnd(-1);
  // Only the two-channel layout changes the button's picture here.
  if (m_nVideoCh == 2) SetButtonPicture(GetThemeButton(IDC_BTN_CHLAYOUT), "IDB_BTN_2CH_LENGTH.bmp");
  LayoutChannels();
}

void CVelaPlayerDlg2::MovePicChanelPosWnd(int ch) {
  if (auto* p = GetThemePicture(IDC_PIC_CHPOS)) p->move(layout::PicChPosPoint(ch, height()));
}

void CVelaPlayerDlg2::SetChannelBackground(int channels) {
  // MovieStop passes 0 here when nothing is open.
  const layout::ChannelBackground bg = layout::ChannelCountBackground(channels);
  if (auto* pic = GetThemePicture(IDC_STATIC_CHDISPLAY)) {
    // A null background unloads the picture.
    if (bg.background)
      pic->Load(ResolveImagePath(bg.background));
    else
      pic->UnLoad();
  }
  if (auto* p = GetThemePicture(IDC_PIC_CHPOS)) p->setVisible(bg.showMarker);
  if (auto* b = GetThemeButton(IDC_BTN_CHLAYOUT)) {
    SetButtonPicture(b, bg.layoutButton);
    b->setVisible(bg.showLayoutButton);
  }
  const int ids[4] = {IDC_BTN_CH1, IDC_BTN_CH2, IDC_BTN_CH3, IDC_BTN_CH4};
  for (int i = 0; i < 4; ++i)
    if (auto* b = GetThemeButton(ids[i])) b->setVisible(bg.showChannelButton[i]);
}

// --- the right panel -----------------------------------------------------------------------------

namespace {

struct Screens {
  int cx = 0;  // primary screen width
  int vx = 0;  // virtual desktop width
};

// Returns zeros when there is no primary screen. vx is the virtual desktop's right edge plus one;
// for two 1920-wide screens side by side from x 0, the right edge is 3839, so vx is 3840.
Screens ScreenWidths() {
  Screens s;
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    s.cx = primary->geometry().width();
    s.vx = primary->virtualGeometry().right() + 1;
  }
  return s;
}

}  // namespace

// The controls of the panel, shown or hidden together.
static void ShowPanelControls(CVelaPlayerDlg2* dlg, bool show, bool converterOn, bool converterDrawing) {
  for (int id : {IDC_BTN_DEL, IDC_BTN_DELALL})
    if (auto* b = dlg->GetThemeButton(id)) b->setVisible(show);
  if (auto* b = dlg->GetThemeButton(IDC_BTN_ONOFF)) b->setVisible(show);
  for (int id : {IDC_BTN_RESIZE, IDC_BTN_LOWRESIZE})
    if (auto* b = dlg->GetThemeButton(id)) b->setVisible(show && converterOn);
  if (QWidget* list = dlg->FileList()) list->setVisible(show);
  // The low-light picture shows only while the panel is shown and the converter draws.
  if (QWidget* pic = dlg->LowLightPicture()) pic->setVisible(show && converterDrawing);
}

// What folding and spreading do to the panel in both modes: the flag, the expander's picture and the
// panel's controls (the magnifier's picture shows again only while it draws).
static void SetPanelControls(CVelaPlayerDlg2* dlg, bool expanded, const char* expandPicture, bool converterOn,
                             bool converterDrawing) {
  dlg->SetPanelShown(expanded ? TRUE : FALSE);
  // Folding also closes the popups, which may be sitting over the panel's area.
  if (!expanded) dlg->HidePopupLists();
  CVelaPlayerDlg2::SetButtonPicture(dlg->GetThemeButton(IDC_BTN_EXPAND), expandPicture);
  ShowPanelControls(dlg, expanded, converterOn, converterDrawing);
}

void CVelaPlayerDlg2::FoldToolboxWnd() {
  // The minimum size is lowered before the window shrinks, because setGeometry is held to the
  // current minimum.
  m_bWindowExpanded = 0;
  SetPanelControls(this, false, m_strExpandArrow.c_str(), m_magnifier.On(), false);
  const Screens s = ScreenWidths();
  const QRect r = layout::FoldWindowRect(geometry(), s.cx, s.vx);
  setMinimumSize(MinTrackSizeNow());
  setGeometry(r);
  // Only a trace line: the geometry has already been set.
  TRACE("SetWindowPos %d,%d,%d,%d,%#x\n", r.x(), r.y(), r.width(), r.height(), 0x14u);
  AfterPanelChange();
}

void CVelaPlayerDlg2::SpreadToolboxWnd() {
  // Here the order is reversed: the window grows first and the minimum is raised afterwards, so
  // the larger minimum never exceeds the current size.
  m_bWindowExpanded = 1;
  const Screens s = ScreenWidths();
  const QRect r = layout::SpreadWindowRect(geometry(), s.cx, s.vx);
  setGeometry(r);
  setMinimumSize(MinTrackSizeNow());
  SetPanelControls(this, true, "IDB_BTN_HIDE_ARROW.bmp", m_magnifier.On(), ConvertState() == ConvertPlay);
  AfterPanelChange();
}

// In maximised mode the window keeps its geometry; folding only swaps controls and moves the
// bottom row.
void CVelaPlayerDlg2::FoldToolboxWnd_Full() {
  m_bWindowExpanded = 0;
  SetPanelControls(this, false, m_strExpandArrow.c_str(), m_magnifier.On(), false);
  SetBottomWindowPosition();
  AfterPanelChange();
}

void CVelaPlayerDlg2::SpreadToolboxWnd_Full() {
  m_bWindowExpanded = 1;
  SetPanelControls(this, true, "IDB_BTN_HIDE_ARROW.bmp", m_magnifier.On(), ConvertState() == ConvertPlay);
  SetBottomWindowPosition();
  AfterPanelChange();
}

// The map is placed before the channel view so the channels see its new reserve.
void CVelaPlayerDlg2::AfterPanelChange() {
  update();
  PlaceDockedMap();
  ApplyChannelView();
  UpdateVideoCursors();
}

void CVelaPlayerDlg2::SetBottomWindowPosition() {
  TRACE("m_bWindowExpanded=%d\n", m_bWindowExpanded);
  CThemeButton* expand = GetThemeButton(IDC_BTN_EXPAND);
  // Positions come from the current size, the expanded flag and the expander's height, with 0 when
  // there is no expander.
  const layout::FullPositions pos =
      layout::BottomPositionsFull(width(), height(), m_bWindowExpanded != 0, expand ? expand->height() : 0);
  if (expand) expand->move(pos.btnExpand);
  if (auto* b = GetThemeButton(IDC_BTN_MUTE)) b->move(pos.btnMute);
  if (auto* s = GetThemeSlider(IDC_SLIDER_VOLUME)) s->move(pos.sliderVolume);
  if (auto* b = GetThemeButton(IDC_BTN_RATE)) b->move(pos.btnRate);
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) s->move(pos.sliderRate);
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) s->setGeometry(QRect(pos.seekSlider, QSize(pos.seekSliderWidth, s->height())));
  // Markers are placed after the seek slider takes its new geometry.
  PlaceEventMarkers();
}

void CVelaPlayerDlg2::OnBnClickedBtnExpand() {
  // Outside maximised mode, folding and spreading resize the window.
  if (m_bDlgFullScreenMode == 0) {
    if (m_bWindowExpanded)
      FoldToolboxWnd();
    else
      SpreadToolboxWnd();
    return;
  }
  // The mode is held at 2 while the panel changes, then set back to 1.
  m_bDlgFullScreenMode = 2;
  if (m_bWindowExpanded)
    FoldToolboxWnd_Full();
  else
    SpreadToolboxWnd_Full();
  m_bDlgFullScreenMode = 1;
}

void CVelaPlayerDlg2::OnBnClickedBtnFullscreen() {
  HidePopupLists();
  TRACE("m_bDlgFullScreenMode=%d\n", m_bDlgFullScreenMode);
  if (m_bDlgFullScreenMode == 0) {
    SetButtonPicture(GetThemeButton(IDC_BTN_FULLSCREEN), "IDB_BTN_RETURNSCREEN.bmp");
    // The geometry and panel state are saved so leaving maximised mode can put both back.
    m_rcRestore = geometry();
    m_bSavedExpanded = m_bWindowExpanded;
    m_bDlgFullScreenMode = 1;
    showMaximized();
    // With a window manager there is a 400 ms wait before checking. Without one, the work area is
    // taken straight away, since nothing would answer the request.
    if (WindowManagerMayAct())
      QTimer::singleShot(kMaximiseWaitMs, this, [this] { TakeWorkAreaIfNotMaximised(); });
    else
      TakeWorkAreaIfNotMaximised();
    return;
  }
  SetButtonPicture(GetThemeButton(IDC_BTN_FULLSCREEN), "IDB_BTN_FULLSCREEN.bmp");
  m_bDlgFullScreenMode = 0;
  showNormal();
  // An invalid saved rectangle leaves whatever geometry showNormal produced.
  if (m_rcRestore.isValid()) setGeometry(m_rcRestore);
  // If the panel was folded or spread while maximised, the normal-mode function restores it,
  // resizing the window as well.
  if (m_bWindowExpanded != m_bSavedExpanded) {
    TRACE("WindowExpanded status changed while max window state\n");
    if (m_bSavedExpanded)
      SpreadToolboxWnd();
    else
      FoldToolboxWnd();
  }
}

void CVelaPlayerDlg2::TakeWorkAreaIfNotMaximised() {
  // Does nothing if maximised mode was left, or the window minimised, before the timer fired.
  if (m_bDlgFullScreenMode == 0 || isMinimized()) return;
  // A window manager that acted changed the geometry, whatever it chose: that one stays. Without
  // one nothing answered the request and the window takes the work area itself (leaving maximised
  // mode puts the saved geometry back either way).
  const QRect work = NearestWorkArea(this);
  // Skipped when there is no work area, when the window already fills it, or when its geometry has
  // moved away from the saved one, which means a window manager acted.
  if (work.isEmpty() || geometry() == work || geometry() != m_rcRestore) return;
  TRACE("Maximise not done by a window manager: the window takes the work area %d,%d %dx%d\n", work.x(), work.y(),
        work.width(), work.height());
  setGeometry(work);
}

// --- the map window's dock -----------------------------------------------------------------------

QRect CVelaPlayerDlg2::VideoAreaNow() const {
  // The video area for the current size and fold state, minus the room reserved for the docked
  // map.
  return mapdock::VideoAreaLess(layout::VideoArea(size(), !m_bWindowExpanded), m_nMapReserve);
}

void CVelaPlayerDlg2::PlaceDockedMap() {
  CMapDlg* map = m_pMapDlg;
  // Only the map's own drag undocks it: a compositor that places windows itself must not.
  if (!map || !m_bMapDocked || map->isMaximized() || map->isMinimized() || isMinimized()) return;
  const QRect work = NearestWorkArea(this);
  const mapdock::Dock d = mapdock::DockMap(geometry(), layout::VideoArea(size(), !m_bWindowExpanded), map->size(),
                                           work.isEmpty() ? geometry() : work);
  // Only a change in reserved room lays out the channels again; moving the map alone does not.
  const bool roomChanged = d.reserve != m_nMapReserve;
  m_nMapReserve = d.reserve;
  // The map is moved only when its position differs.
  if (map->pos() != d.map.topLeft()) map->move(d.map.topLeft());
  const QRect placed = map->geometry();
  if (placed != m_rcMapPlaced || roomChanged)
    TRACE("Map window at %d,%d %dx%d\n", placed.x(), placed.y(), placed.width(), placed.height());
  m_rcMapPlaced = placed;
  if (!roomChanged) return;
  ApplyChannelView();
  TraceChannels(*m_pPlayer);
}

void CVelaPlayerDlg2::UndockMap() {
  // Does nothing when the map is not docked, so the trace and the release happen once.
  if (!m_bMapDocked) return;
  TRACE("Map window undocked\n");
  m_bMapDocked = false;
  ReleaseMapRoom();
}

void CVelaPlayerDlg2::ReleaseMapRoom() {
  // The placed rectangle is always cleared. The channels are laid out again only if room was
  // reserved and the window is initialised.
  m_rcMapPlaced = QRect();
  if (m_nMapReserve == 0) return;
  m_nMapReserve = 0;
  if (!m_bInitialized) return;
  ApplyChannelView();
  TraceChannels(*m_pPlayer);
}

// --- placement and dragging ----------------------------------------------------------------------

void CVelaPlayerDlg2::SetDefaultWindowPos() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a 1920×1080 work area is assumed.
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  // Room on the right for the map window where the screen has it.
  const layout::DefaultPlacement p = layout::DefaultWindowPos(size(), work, m_minTrack, mapdock::kDefaultMapWidth);
  // The returned minimum is stored before the minimum size is applied from MinTrackSizeNow.
  m_minTrack = p.minTrack;
  setMinimumSize(MinTrackSizeNow());
  setGeometry(p.window);
  if (!p.tookWorkArea) TRACE("Default position x=%d y=%d\n", p.window.x(), p.window.y());
}

void CVelaPlayerDlg2::OnLButtonDown(const QPoint& pt) {
  // The base class runs first and the popups are closed. In maximised mode the press then neither
  // drags nor resizes.
  CThemeDialog::OnLButtonDown(pt);
  HidePopupLists();
  if (m_bDlgFullScreenMode != 0) return;
  // Kept so OnMoving can snap relative to where the window was grabbed.
  m_ptGrabPoint = pt;
  // For an 800×600 window this means x at least 787 and y at least 587.
  if (pt.x() >= width() - kResizeCorner && pt.y() >= height() - kResizeCorner) {
    m_bResizing = true;
    // The global cursor position and the size at the start are the baseline for each move.
    m_ptResizeStart = QCursor::pos();
    m_sizeResizeStart = size();
    // Grabbing the mouse lets move events keep arriving after the cursor leaves the window.
    grabMouse();
    return;
  }
  BeginWindowDrag(pt);
}

void CVelaPlayerDlg2::mouseMoveEvent(QMouseEvent* e) {
  if (m_bResizing) {
    // If the button is no longer held, for example because the release was missed, the resize ends
    // here.
    if (!(e->buttons() & Qt::LeftButton)) {
      m_bResizing = false;
      releaseMouse();
      return;
    }
    const QPoint d = e->globalPosition().toPoint() - m_ptResizeStart;
    const QSize min = MinTrackSizeNow();
    // Each side is clamped to the minimum. Starting at 800×600 and dragging by (-700, +20) gives
    // 100 wide, so the width becomes the minimum width and the height 620.
    resize(std::max(min.width(), m_sizeResizeStart.width() + d.x()), std::max(min.height(), m_sizeResizeStart.height() + d.y()));
    return;
  }
  CThemeDialog::mouseMoveEvent(e);
}

void CVelaPlayerDlg2::mouseReleaseEvent(QMouseEvent* e) {
  // Only a left-button release ends a resize; every other release goes to the base class.
  if (m_bResizing && e->button() == Qt::LeftButton) {
    m_bResizing = false;
    releaseMouse();
    return;
  }
  CThemeDialog::mouseReleaseEvent(e);
}

void CVelaPlayerDlg2::OnMoving(QRect& proposed, const QPoint& cursorGlobal) {
  const QRect work = NearestWorkArea(this);
  // With no work area known the proposed rectangle is left unchanged.
  if (work.isEmpty()) return;
  proposed = layout::SnapMovingRect(proposed, cursorGlobal, m_ptGrabPoint, work);
}

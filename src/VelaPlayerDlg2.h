// The main window: a borderless themed dialog with the video channels, the transport controls, the
// file list panel, the magnifier, capture and backup, and the routing of GPS fixes to the map window.
//
// One class, several source units, one per concern:
//   VelaPlayerDlg2.cpp           construction, start-up (OnInitDialog), message dispatch, shutdown
//   VelaPlayerDlg2Layout.cpp     control layout, channel arrangement, fold/spread, maximised mode, dragging
//   VelaPlayerDlg2Playback.cpp   MoviePlay, transport, seek bar, position, speed, volume, keys, popup, timers
//   VelaPlayerDlg2FileList.cpp   folder command, scan into the list, sorts, filter, delete, drop
//   VelaPlayerDlg2Converter.cpp  the magnifier's thread and buttons
//   VelaPlayerDlg2Capture.cpp    capture composition, the save dialog, backup
//   VelaPlayerDlg2Gps.cpp        GPS routing, the map window's life, event and impact markers
//   VelaPlayerDlg2Telemetry.cpp  the speed and G-force graph, GPS export, the trip on the map
//   VelaPlayerDlg2Index.cpp      the card index: its background pass, the events view, the trip's events
// The arithmetic and decisions of each concern live in src/rules/ as free functions. A concern's
// own state lives in its object (VelaPlayerDlg2Section.h, ...Card.h, ...Converter.h, ...Gps.h,
// ...Telemetry.h), a friend of the window; the window's handlers forward to it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FileManage.h"
#include "MainDlgTemplate.h"
#include "ThemeClass/ThemeDialog.h"
#include "UserMessages.h"
#include "VelaPlayerDlg2Card.h"
#include "VelaPlayerDlg2Converter.h"
#include "VelaPlayerDlg2Gps.h"
#include "VelaPlayerDlg2Index.h"
#include "VelaPlayerDlg2Export.h"
#include "VelaPlayerDlg2Readouts.h"
#include "VelaPlayerDlg2Section.h"
#include "VelaPlayerDlg2Telemetry.h"
#include "ffplay/GpsFixMessage.h"
#include "ffplay/KFFMpegPlayer.h"
#include "ffplay/KGPSData.h"
#include "BackgroundReads.h"
#include "rules/SectionRules.h"

class CListCtrlOp;
class CThemeListBox;
class CMapDlg;
class CEventWnd;
class CTelemetryGraph;
namespace gpsrules {
struct SeiUnit;
}
class QKeyEvent;

// Timer ids of the main window.
constexpr UINT kTimerPosition = 102;   // every second while playing
constexpr UINT kTimerNotice = 1001;    // a transient notice goes back to the file name
constexpr UINT kTimerNoGps = 1003;     // no GPS arrived: close the map

constexpr const char* kVersionText = "1.0.0.12";

class CVelaPlayerDlg2 : public CThemeDialog {
  Q_OBJECT
 public:
  explicit CVelaPlayerDlg2(QWidget* parent = nullptr);
  ~CVelaPlayerDlg2() override;

  // Start-up in the prescribed order; call once, before showing. Returns TRUE.
  BOOL OnInitDialog();

  // Paths from the command line or from a second start: a folder is loaded as the folder command
  // loads one; files are added as a drop adds them.
  void OpenPaths(const std::vector<std::string>& paths);  // bytes
  // Before OnInitDialog: the folder to open instead of the profile's last one.
  void SetStartupFolder(const std::string& folder) { m_strStartupFolder = folder; }

  // Brings the window back from minimised and to the front (a second start asked for it).
  void RestoreAndRaise();

  // --- read-outs for tests and tools ----------------------------------------------------------
  KFFMpegPlayer& Player() { return *m_pPlayer; }
  CFileManage& Catalogue() { return m_FileManage; }
  CListCtrlOp* FileList() const { return m_pListPlay; }
  int PlayState() const { return m_nPlayState; }
  int VideoChannels() const { return m_nVideoCh; }
  bool IsWindowExpanded() const { return m_bWindowExpanded != 0; }
  int FullScreenMode() const { return m_bDlgFullScreenMode; }
  QSize MinTrackSizeNow() const;
  const std::string& CurrentFolder() const { return m_strCurFolder; }
  bool GpsPopup() const { return m_bGpsPopup != 0; }
  bool GpsView() const { return m_bGpsView != 0; }
  CMapDlg* MapDlg() const { return m_pMapDlg; }
  QWidget* LowLightPicture() const { return m_pPicLowLight; }
  CThemeListBox* FilterList() const { return m_pFilterList; }
  CThemeListBox* PopupList() const { return m_pPopupList; }
  // The hint under the logo while stopped (VelaPlayerDlg2Idle.cpp); empty while a clip is open.
  QString IdleText() const;
  QRect IdleTextRect() const;  // where it is drawn

  // =============================================================================================
  // Layout (VelaPlayerDlg2Layout.cpp)
  // =============================================================================================
  void LayoutControls();
  void ApplyChannelView();              // one-channel handler for iPicChanelPos 0..3, else the default
  void LayoutChannels();                // the default arrangement of m_nVideoCh channels
  void ShowOneChannel(int ch);          // BtnCh1..BtnCh4
  void OnBnClickedBtnChLayout();
  void MovePicChanelPosWnd(int ch);
  void SetChannelBackground(int channels);
  void FoldToolboxWnd();
  void SpreadToolboxWnd();
  void FoldToolboxWnd_Full();
  void SpreadToolboxWnd_Full();
  void SetBottomWindowPosition();
  void AfterPanelChange();              // redraw, the channel view again, the cursors
  void OnBnClickedBtnExpand();
  void OnBnClickedBtnFullscreen();
  void SetDefaultWindowPos();
  void HidePopupLists();                // the popup and filter lists
  // A theme picture by file name on a button (nothing without a button or a name).
  static void SetButtonPicture(CThemeButton* b, const char* picture);

  // =============================================================================================
  // Playback (VelaPlayerDlg2Playback.cpp)
  // =============================================================================================
  bool MoviePlay(int row);
  void OnBnClickedBtnMoviePlay();
  void MoviePause();
  void MovieStop(bool full);
  void OnBnClickedBtnMovieNext();
  void OnBnClickedBtnMoviePrev();
  void PlayWalkTarget(bool forward);
  void SetRate(int position);
  void ApplyVolume();
  void OnBnClickedBtnMute();
  void OnVolumeSliderMoved(int position);
  void OnRateSliderMoved(int position);
  void OnBnClickedBtnRate();
  void OnSeekPressed();
  void OnSeekReleasedMouse();
  void OnSeekReleased(int position);
  void UpdatePosition();
  void ShowNotice(const QString& text);  // for 1500 ms, then the file name again
  void ShowFileNameNotice();
  void PopupListbox(int x, int y);
  void OnPopupSelected(int item);
  void OnListDblClk(int row);
  void OnPlayNext();
  void OnUserFileClose();
  void OnResetRenderer();
  void EnableBusySet(bool enable);
  // Keys before any control sees them; true when taken.
  bool PreTranslateKeyPress(QKeyEvent* e);
  bool PreTranslateKeyRelease(QKeyEvent* e);
  // A pulled card: the playing clip's files are gone (not damaged). Stops, drops the rows whose files
  // are gone and says so once.
  bool StopIfClipGone(const std::string& path);
  void OnClipFilesGone();
  void OnWheelOverVideo(int delta);
  void OnPositionTimer();               // timer 102
  void OnNoticeTimer();                 // timer 1001
  // Playback members.
  int m_nPlayState = 2;                 // 0 playing, 1 paused, 2 stopped
  int m_nVideoCh = 0;                   // channels of the open clip
  double m_fPlayTime = 0.0;             // clip length in seconds
  double m_fLastPosition = -1.0;        // last shown position
  int m_nVolume = 128;
  int m_nMuteState = 3;                 // 3 sound on, 4 muted
  int m_nRatePos = 30;
  std::string m_strCurFilePath;         // bytes, as the catalogue has it
  UINT m_nNoGpsTimerId = 0;
  int m_bNoGpsTimerPaused = 0;
  unsigned m_nClipSerial = 0;           // counts clip starts; a late follow-up of an older clip is dropped
  // The playing trip's front clips, one per part: copies, as rows may be deleted while it plays.
  std::vector<RecordingFile> m_tripMoments;
  int m_nTripPart = -1;                             // the part the window shows as its clip
  int m_nFastStep = 0;                              // fast review past the rate slider (0: none)
  bool m_bTripTimeline = false;                     // the seek bar spans the drive
  // The clip's records (GPS, G-sensor, event time) are read on a thread of their own: playback
  // starts without them, and the map, the graph and the markers follow when they are in.
  void LoadClipRecords(const std::string& path);  // MoviePlay, after the clip serial is counted
  void OnClipRecordsLoaded(unsigned serial, std::shared_ptr<const KGPSData2> records);
  void DropClipRecords();               // MovieStop: a read under way belongs to no clip now
  bool RecordsPending() const { return m_bRecordsPending; }
  void AfterMoviePlay(bool ok, bool focusList);  // the follow-up 200 ms after a clip starts
  void SeekBy(double seconds);          // Left/Right keys
  void StepForward();                   // F and . keys
  void StepBack();                      // , key
  void StepVolumeBy(int delta);         // + / - keys and the wheel
  void StepRate(int direction);         // [ and ] keys: the speed band beside

  // =============================================================================================
  // File list (VelaPlayerDlg2FileList.cpp, ListCtrlOp.cpp)
  // =============================================================================================
  void SetupFileList();                 // columns, styles, colours, background (start-up)
  void CreateFilterList();              // start-up
  void ComputeHeaderZones();
  bool OnHeaderZonePress(const QPoint& clientPt);  // true when a zone took the press
  void OnBnClickedBtnFileOpen();
  void LoadFolder(const std::string& folder, bool writeProfile);  // the folder command after the choice
  void ClearPanel();
  void LoadFileList(const std::string& folder);
  void SortFilelistByName(int option, int keepRow);
  void RefillByFilter();
  void SetFocusPlayList();
  void OnFilterSelected(int item);
  void OnListColumnClick(int lParam);
  void OnBnClickedBtnDel();
  void OnBnClickedBtnDelAll();
  void AddDroppedFiles(const std::vector<std::string>& paths);  // absolute, bytes
  // File list members.
  int m_nDateSortToggle = 0;

  // =============================================================================================
  // Converter / magnifier (VelaPlayerDlg2Converter.cpp)
  // =============================================================================================
  void AllocConverterBuffers();         // start-up
  void StartConverter(bool suspended);
  void SuspendConverter();
  void ResumeConverter();
  void StopConverter();
  void UpdateResizeButtonUI();
  void UpdateLowLightButtonUI();
  void OnBnClickedBtnOnOff();
  void OnBnClickedBtnResize();
  void OnBnClickedBtnLowResize();
  void OnVideoMouseMove(int ch, int x, int y);
  void OnVideoLButtonDown(int ch, int x, int y);
  void OnConverterPicture();            // a finished picture from the thread
  void UpdateVideoCursors();            // hand cursor rule and mouse-move reporting
  // Read-outs for tests: the picture the control shows (300 x 300, Format_BGR888), the loop, the
  // magnifier's own state.
  QImage LowLightImage() const;
  const CConverterLoop& ConverterLoop() const { return m_magnifier.Loop(); }
  int ConvertState() const { return m_magnifier.State(); }
  int ZoomLevel() const { return m_magnifier.ZoomLevel(); }
  const CMagnifier& Magnifier() const { return m_magnifier; }

  // =============================================================================================
  // Capture and backup (VelaPlayerDlg2Capture.cpp)
  // =============================================================================================
  void OnBnClickedBtnCapture();
  void SaveJpegDialog();
  void OnBackup();

  // =============================================================================================
  // GPS and markers (VelaPlayerDlg2Gps.cpp, EventWnd.cpp)
  // =============================================================================================
  // The playback code calls these; each is safe to call twice and with no map window.
  LRESULT OnUserGpsData(WPARAM n);
  void FollowTrack();                   // on every position update while the track has records
  void ProcessGPSData(const GpsFixMessage& fix);
  void OnBnClickedBtnSettings();
  void OnDeleteMapDlg();
  void OnNoGpsTimer();                  // timer 1003
  void CheckMapHealth();                // timer 102, after the position update
  void StartNoGpsTimer(UINT ms);        // MoviePlay: 4000; clears the paused mark
  void MapClipStarted();                // MoviePlay step 11: GPS view on, new-clip mark, the map's timer
  void MapPaused();                     // MoviePause: the map's timer off, timer 1003 paused
  void MapResumed();                    // play after pause: the map's timer, timer 1003 again at 1200 ms
  void MapPositionJumped();             // after a seek, Next, Previous, a double click
  void MapClipChanging();               // double click: the map's timer off, NotifyMovieFileChange
  void CloseMapWindow();                // exit, GPS View off, no GPS
  // MoviePlay, for event clips: the event time from the clip's sensor records, or the one given (s).
  void ShowEventMarker(double length, int knownEventTime = -1);
  void AddImpactMarker(double x, double y, double z);
  // An impact marker at seek-bar value `at` (whole seconds); -1: where the thumb is.
  void PlaceImpactMarker(int at);
  // Impacts of a timed track (other cameras' G records) that play has passed, once each.
  void MarkPassedImpacts(double position);
  void PlaceEventMarkers();             // LayoutControls
  void DestroyEventMarkers();
  void CreateMapDlg();                  // the first fix while GPS view is on
  const CSeekBarMarkers& Markers() const { return m_markers; }  // read-outs: the markers shown
  void OnMapEngineFailed();
  // GPS members.
  CMapDlg* m_pMapDlg = nullptr;
  // The playing clip's records; never null (empty while none are in). Handed over whole by the
  // reading thread, then only read here.
  std::shared_ptr<const KGPSData2> m_GpsData = std::make_shared<const KGPSData2>();
  GpsFixMessage m_lastFix{};                // handed to a map made again by the health check
  int m_bMapEngineFailed = 0;               // the browser engine did not start: no map this run
  // The map window's dock: while docked it follows this window; a drag by the user undocks it
  // until the next clip. A map docked inside the window takes a strip off the video area.
  void PlaceDockedMap();
  void UndockMap();
  void ReleaseMapRoom();
  QRect VideoAreaNow() const;           // the video area less the docked map's strip
  bool IsMapDocked() const { return m_bMapDocked; }

  // =============================================================================================
  // Sections of a clip saved as files of their own (VelaPlayerDlg2Section.cpp)
  // =============================================================================================
  void MarkSection(bool start);              // I and O: the picture on show starts or ends it
  void SaveSectionDialog();                  // Ctrl+S: asks where, then saves in the background
  // Saves the section of every file the channels play, the first to `path`, the others beside it
  // under their own names; the result comes as a notice. False when there is nothing to save or a
  // save is still running.
  bool SaveSectionTo(const std::string& path);
  void OnSectionSaved(int saved, int failed, QString firstError);
  section::Range CurrentSection() const;     // the marks of the clip on show, resolved against it
  const CClipSections& Sections() const { return m_sections; }  // read-outs: the marks, a save running
  CVideoExport& VideoExport() { return m_videoExport; }         // the export dialog and its run
  CPictureReadouts& PictureReadouts() { return m_readouts; }    // H: read-outs over the picture

  // =============================================================================================
  // Telemetry: speed and G-force graph, GPS export, the trip on the map (VelaPlayerDlg2Telemetry.cpp)
  // =============================================================================================
  void InitTelemetry();                      // start-up: the graph in the magnifier's place
  void TelemetryClipStarted();               // MoviePlay: a new clip, its records not in yet
  void TelemetryRecordsReady();              // the clip's records are in (after the event marker)
  void TelemetryClipStopped(bool full);      // MovieStop
  void TelemetryTick();                      // timer 102, after the position update
  void TelemetrySei(const gpsrules::SeiUnit& unit);  // an SEI unit of a clip without a track of its own
  bool OnTelemetryKey(QKeyEvent* e);         // Ctrl+E; true when taken
  void ExportGpsTrack();                     // Ctrl+E and the graph's button
  void TelemetrySeekTo(double seconds);      // a click or drag on the graph
  void UpdateTelemetryVisibility();          // the magnifier, the panel, the clip's data
  void RequestTrip();                        // the first tick of a clip
  void OnTripLoaded(unsigned serial, std::vector<telemetry::GeoPoint> points);
  void ShowTripOnMap();
  // Telemetry members.
  CTelemetryGraph* m_pTelemetryGraph = nullptr;
  const CTripOnMap& Trip() const { return m_trip; }  // read-outs: the trip's clips and positions
  void QueueSeiUnit(int count);             // decoding thread; posts WM_USER_GPS_DATA

  // =============================================================================================
  // The card index: events and trips of the opened folder, the events view (VelaPlayerDlg2Index.cpp)
  // =============================================================================================
  QString RestingNoticeText() const;         // the notice line at rest: the clip's name, the progress
  void OnCardIndexReady();                   // a pass has finished
  void ShowTripEvents();                     // the playing clip's trip: its events on the map, its summary
  const CCardIndex& CardIndex() const { return m_index; }  // read-outs
  CCardIndex& CardIndex() { return m_index; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(int id, int code) override;
  void OnTimer(UINT id) override;
  void OnLButtonDown(const QPoint& pt) override;
  void OnMoving(QRect& proposed, const QPoint& cursorGlobal) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void PaintIdleText();
  void WatchListForIdleText();
  // A save dialog's answer with the right extension (VelaPlayerDlg2SaveName.cpp); false when that
  // name is taken and the user keeps the file there.
  bool FinishSaveName(std::string& path, std::initializer_list<std::string_view> accepted, std::string_view extension);
  // Cards put in while running (VelaPlayerDlg2Card.cpp).
  void StartCardWatch();
  void StopCardWatch();
  void OnCardInserted(const std::string& volume);
  void PlaceCardBar();
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void OnBnClickedBtnExit();
  void OnBnClickedBtnMin();
  void Shutdown();                      // what the window's destruction releases, run once
  void OnSize();

  // Start-up and layout state.
  std::unique_ptr<KFFMpegPlayer> m_pPlayer;
  CThemeListBox* m_pPopupList = nullptr;
  int m_bInitialized = 0;
  int m_bShutDown = 0;
  int m_bWindowExpanded = 1;
  int m_bDlgFullScreenMode = 0;
  int m_bSavedExpanded = 1;             // the panel state when maximised mode was entered
  QRect m_rcRestore;
  void TakeWorkAreaIfNotMaximised();   // no window manager acted on the maximise request
  QSize m_minTrack{1170, 800};
  int iPicChanelPos = -1;
  QPoint m_ptGrabPoint;
  bool m_bResizing = false;             // a bottom-right corner drag is under way
  QPoint m_ptResizeStart;
  QSize m_sizeResizeStart;
  std::string m_strExpandArrow;         // the expander picture of the folded panel
  bool m_bFirstListPaintTraced = false;
  std::string m_strStartupFolder;

  // Playback state.
  std::vector<int> m_keysTaken;         // keys whose press the window took: their release is its too
  std::string m_strPlayingPath;         // the playing clip's first channel, as the file system names it
  bool m_bGoneBoxUp = false;
  int m_nPrevVideoCh = 0;               // the previous clip's, for the channel-view reset
  int m_bSeekReleased = 0;              // the next position update leaves the slider alone once
  QString m_strCurFileName;             // the notice line's resting text
  int m_bChannelMissing[4] = {0, 0, 0, 0};  // [1..3] used
  bool m_bRecordsPending = false;       // the playing clip's records are still being read
  bool m_bEventMarkerFromRecords = false;  // the event marker waits for the records' event time
  CBackgroundReads m_recordReads;
  CBackgroundReads::CancelFlag m_recordsCancel;

  // File list state.
  CFileManage m_FileManage;
  CListCtrlOp* m_pListPlay = nullptr;
  CThemeListBox* m_pFilterList = nullptr;
  std::string m_strCurFolder;           // ends with '/' once set
  std::string m_strOpenedFolder;        // the folder last scanned: its files are read and deleted only inside it
  int m_nNameSortToggle = 1;
  QRect m_rcHeaderZone[3];

  // The magnifier's 300 x 300 picture control: CMagnifier draws in it, the layout and the graph
  // place by it.
  QLabel* m_pPicLowLight = nullptr;

  // Capture state.
  std::string m_strCaptureFolder;
  int m_bCaptureFolderFound = 0;

  // GPS and the map window state.
  int m_bGpsPopup = 1;
  int m_bGpsView = 1;
  int m_bNewClip = 0;
  int m_bHaveLastFix = 0;
  int m_bMapRecreatedThisClip = 0;
  qint64 m_nMapRecreatedAtMs = -1;          // steady clock, ms; -1 never
  bool m_bMapDocked = true;
  int m_nMapReserve = 0;
  QRect m_rcMapPlaced;                  // where the map was last put (global), traced once

  // MoviePlay's steps, in order (VelaPlayerDlg2Playback.cpp).
  void StopForNextClip();               // the busy set off, the clip before stopped, GPS view on
  // The channels' files of the row's clip, and how many channels; false (after saying why) when
  // the clip shows no picture.
  bool ChooseChannelFiles(const RecordingFile& rec, std::array<std::string, 4>* files);
  void SetClipName(const std::string& path, const std::string& eventReason);  // the notice line's text
  void AssignChannelFiles(const std::array<std::string, 4>& files);
  void ResetChannelView();              // a clip with other channels starts with the default view
  // Opens the players and checks their pictures; false after FailClipOpen.
  bool OpenChannels(const std::array<std::string, 4>& files, double* length);
  bool FailClipOpen(const std::string& first, const char* box);  // closes the players, says why
  void StartShowingClip(const std::string& first);  // the channel view, the map, the position timer
  void ResetTransportControls(double length);        // the play button, the seek bar, the notice
  void PlaceEventMarkerOrWait(const std::string& kind, double eventOffset, bool otherCameraEvent);
  void StartClipPlay(const std::string& first);      // the records' read, the players, the speed
  // A drive plays as one (trip file): the trip of the clip about to play, set on the facade (false:
  // the clip plays alone); the part on show becoming the window's clip; the first row after the trip.
  bool PlanClipTrip(const RecordingFile& rec, const std::array<std::string, 4>& files);
  void FollowTripPart();
  int RowAfterTrip() const;
  // The seek bar spans the clip on show, or the whole drive while one plays and the trip timeline is
  // on (the profile's choice, switched by T and the right-click menu).
  bool TripTimelineShown() const;
  double SeekBarOffset() const;                      // seconds of the bar before the clip on show
  double SeekBarLength(double clipLength) const;     // the bar's length given the clip's
  void ToggleTripTimeline();
  void ShowSeekBarPosition();                        // the bar and its read-out at the play position
  void LoadTripTimelineSetting();
  std::string SeekBarCaption(double position, const std::string& clipText) const;

  // Telemetry state only its file uses.
  QObject* m_pTelemetryWatch = nullptr;      // tells the graph when the magnifier or the panel changes
  std::vector<GpsRecord> m_seiTrack;         // fixes of an SEI-only clip so far, for the export

  // The concerns that keep their own state.
  friend class CClipSections;
  friend class CVideoExport;
  friend class CMagnifier;
  friend class CNewCardBar;
  friend class CSeekBarMarkers;
  friend class CTripOnMap;
  friend class CCardIndex;
  friend class CPictureReadouts;
  CClipSections m_sections{*this};
  CVideoExport m_videoExport{*this};
  CNewCardBar m_cardBar{*this};
  CSeekBarMarkers m_markers{*this};
  CSeiQueue m_seiQueue;
  CTripOnMap m_trip{*this};
  CMagnifier m_magnifier{*this};  // after m_pPlayer: its thread is joined before the players go
  CCardIndex m_index{*this};
  CPictureReadouts m_readouts{*this};  // after m_pPlayer: it takes its overlays off the players
};

// The window created by RunMainWindow (null before and after); one per process.
CVelaPlayerDlg2* MainWindow();

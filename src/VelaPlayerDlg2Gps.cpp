// GPS routing: the clip's own track or the fixes in the video stream go to the map window; the
// map window's life; the event marker of an event clip and the impact markers on the seek bar.
#include "EventWnd.h"
#include "MapDlg.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"

LRESULT CVelaPlayerDlg2::OnUserGpsData(WPARAM) { return 0; }
void CVelaPlayerDlg2::FollowTrack() {}
void CVelaPlayerDlg2::ProcessGPSData(const GpsFixMessage&) {}
void CVelaPlayerDlg2::OnBnClickedBtnSettings() {}
void CVelaPlayerDlg2::OnDeleteMapDlg() {}
void CVelaPlayerDlg2::OnNoGpsTimer() {}
void CVelaPlayerDlg2::CheckMapHealth() {}
void CVelaPlayerDlg2::StartNoGpsTimer(UINT) {}
void CVelaPlayerDlg2::MapClipStarted() {}
void CVelaPlayerDlg2::MapPaused() {}
void CVelaPlayerDlg2::MapResumed() {}
void CVelaPlayerDlg2::MapPositionJumped() {}
void CVelaPlayerDlg2::MapClipChanging() {}
void CVelaPlayerDlg2::CloseMapWindow() {
  delete m_pMapDlg;
  m_pMapDlg = nullptr;
}
void CVelaPlayerDlg2::ShowEventMarker(double) {}
void CVelaPlayerDlg2::AddImpactMarker(double, double, double) {}
void CVelaPlayerDlg2::PlaceEventMarkers() {}
void CVelaPlayerDlg2::DestroyEventMarkers() {}

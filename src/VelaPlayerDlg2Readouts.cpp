/*
 * Draws telemetry read-outs over the player's pictures, with an on/off setting kept in info.ini.
 * While a clip plays, each of the four channels' timelines is read on a background worker and
 * handed back to the GUI thread. Those timelines are then installed as per-channel picture
 * overlays. Clip start and stop bump a serial so that OnRead drops late results from an older
 * clip. Overlays are rebuilt when the speed unit changes, and a paused picture is sought again so
 * it redraws.
 */
#include "VelaPlayerDlg2Readouts.h"

#include <QCoreApplication>
#include <QPointer>

#include "SpeedUnitSetting.h"
#include "VelaPlayerDlg2.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/PlaybackRules.h"

namespace {

// Any unit other than Mph gives km/h.
clipexport::Units UnitsNow() {
  return SpeedUnitSetting::Instance().Unit() == telemetry::SpeedUnit::Mph ? clipexport::Units::kMph
                                                                          : clipexport::Units::kKmh;
}

}  // namespace

CPictureReadouts::~CPictureReadouts() {
  if (m_cancel) m_cancel->store(true);
  Remove();
}

void CPictureReadouts::LoadSetting() {
  std::string value;
  ReadIniString(GetIniFolder() + "info.ini", "Environment", "Readouts", value);
  m_bShown = value == "1";
  // The dialog is the connection's context, so the connection ends when the dialog is destroyed.
  QObject::connect(&SpeedUnitSetting::Instance(), &SpeedUnitSetting::changed, &m_dlg, [this] { UnitChanged(); });
}

void CPictureReadouts::Toggle() {
  m_bShown = !m_bShown;
  WriteIniString(GetIniFolder() + "info.ini", "Environment", "Readouts", m_bShown ? "1" : "0");
  m_dlg.ShowNotice(m_bShown ? CVelaPlayerDlg2::tr("Read-outs on the picture") : CVelaPlayerDlg2::tr("Read-outs off"));
  // While stopped, only the setting changes; ClipStarted reads later if the read-outs are shown.
  if (m_dlg.m_nPlayState == playback::kStopped) return;
  if (!m_bShown) {
    Remove();
    RedrawPaused();
  } else if (m_timelines[0]) {
    Install();
    RedrawPaused();
  } else {
    Read();
  }
}

void CPictureReadouts::ClipStarted() {
  // The new serial makes OnRead ignore results from reads begun for the previous clip.
  ++m_nSerial;
  Remove();
  m_timelines = {};
  if (m_bShown) Read();
}

void CPictureReadouts::ClipStopped() {
  ++m_nSerial;
  if (m_cancel) m_cancel->store(true);
  m_cancel.reset();
  Remove();
  m_timelines = {};
}

void CPictureReadouts::UnitChanged() {
  // Units are fixed when Install builds the overlays, so installed overlays must be rebuilt.
  if (!m_bInstalled) return;
  Install();
  RedrawPaused();
}

void CPictureReadouts::Read() {
  if (m_cancel) m_cancel->store(true);
  // What each channel plays, file after file: a drive's parts, or the lone clip.
  std::array<std::vector<clipexport::TimelineFile>, 4> files;
  KFFMpegPlayer& player = *m_dlg.m_pPlayer;
  const int parts = player.PartCount();
  for (int ch = 0; ch < 4; ++ch) {
    if (player.m_strFile[ch].empty()) continue;
    // A drive with parts gives each channel one entry per part, for example three parts give three
    // entries.
    if (parts > 0) {
      for (int part = 0; part < parts; ++part)
        files[ch].push_back({player.TripFile(ch, part), player.PartStart(part), player.PartLength(part)});
    } else {
      const double exact = player.GetExactDuration(ch);
      // If the exact duration is not positive, the dialog's play time is used as the length.
      files[ch].push_back({player.m_strFile[ch], 0.0, exact > 0 ? exact : m_dlg.m_fPlayTime});
    }
  }
  const unsigned serial = m_nSerial;
  // The QPointer lets the queued callback see whether the dialog was destroyed.
  QPointer<CVelaPlayerDlg2> self(&m_dlg);
  m_cancel = m_reads.Run([self, serial, files = std::move(files)](const std::atomic<bool>& cancel) {
    Timelines timelines;
    for (int ch = 0; ch < 4 && !cancel.load(); ++ch)
      if (!files[ch].empty()) timelines[ch] = clipexport::ReadLiveTimeline(files[ch], ch == 0, &cancel);
    if (cancel.load()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The result is posted to the GUI thread through the application object.
    QMetaObject::invokeMethod(
        app,
        [self, serial, timelines = std::move(timelines)]() mutable {
          if (self) self->m_readouts.OnRead(serial, std::move(timelines));
        },
        Qt::QueuedConnection);
  });
}

void CPictureReadouts::OnRead(unsigned serial, Timelines timelines) {
  // Every overlay rests on channel 0's timeline, so a read without one is dropped.
  if (serial != m_nSerial || m_dlg.m_nPlayState == playback::kStopped || !timelines[0]) return;
  m_timelines = std::move(timelines);
  TRACE("read-outs: %zu fixes, %zu G samples on the picture\n", m_timelines[0]->telemetry.fixes.size(),
        m_timelines[0]->telemetry.g.size());
  // Timelines are kept while hidden, so Toggle can install them without reading again.
  if (!m_bShown) return;
  Install();
  RedrawPaused();
}

void CPictureReadouts::Install() {
  const clipexport::Units units = UnitsNow();
  for (int ch = 0; ch < 4; ++ch) {
    std::shared_ptr<PictureOverlay> overlay;
    // Channel 0 pairs with nothing. Other channels need their own timeline, and any channel
    // without an overlay gets null, which clears an old one.
    if (m_timelines[0] && (ch == 0 || m_timelines[ch]))
      overlay = std::make_shared<clipexport::LiveReadouts>(m_timelines[0], ch == 0 ? nullptr : m_timelines[ch], units);
    m_dlg.m_pPlayer->SetPictureOverlay(ch, std::move(overlay));
  }
  m_bInstalled = true;
}

void CPictureReadouts::Remove() {
  if (!m_bInstalled || !m_dlg.m_pPlayer) return;
  for (int ch = 0; ch < 4; ++ch) m_dlg.m_pPlayer->SetPictureOverlay(ch, nullptr);
  m_bInstalled = false;
}

void CPictureReadouts::RedrawPaused() {
  // A playing picture takes them with the next picture; a paused one is decoded again.
  if (m_dlg.m_nPlayState != playback::kPaused) return;
  KFFMpegPlayer& player = *m_dlg.m_pPlayer;
  // All channels seek to channel 0's shown time. A negative time skips the seek.
  if (player.PlaysTrip()) {
    const double t = player.TripShownTime(0);
    if (t >= 0)
      for (int ch = 0; ch < 4; ++ch) player.SeekExactOnTrip(ch, t);
    return;
  }
  const double t = player.GetShownTime(0);
  if (t >= 0)
    for (int ch = 0; ch < 4; ++ch) player.SeekExact(ch, t);
}

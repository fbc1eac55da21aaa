// A card put in while the viewer runs: a bar over the video area offers to open it. Nothing else
// changes until the user asks; a playing clip goes on playing.
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "FolderScan.h"
#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"

namespace {

// Recordings at a volume: the card's own folders at its root (any case), else what the card walk
// finds of other cameras' clips.
bool VolumeHoldsClips(const std::string& volume) {
  // Root folder names are compared in upper case, so a camera folder name matches in any case.
  for (const std::string& name : drives::SystemRootFolders(volume)) {
    std::string upper = name;
    // Only ASCII a to z are raised; other bytes, including UTF-8 ones, pass unchanged and no
    // locale is involved.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (drives::IsCameraFolderName(upper)) return true;
  }
  // The card walk runs only when no root folder name matched.
  return !ScanCard(volume).records.empty();
}

}  // namespace

void CVelaPlayerDlg2::StartCardWatch() { m_cardBar.StartWatch(); }
void CVelaPlayerDlg2::StopCardWatch() { m_cardBar.StopWatch(); }
void CVelaPlayerDlg2::OnCardInserted(const std::string& volume) { m_cardBar.OnInserted(volume); }
void CVelaPlayerDlg2::PlaceCardBar() { m_cardBar.Place(); }

void CNewCardBar::StartWatch() {
  // The watch asks these three functions in turn: the mounted volumes, which of them are
  // removable, and whether one holds clips.
  drives::CardWatch::Sources sources{&drives::SystemMountTable, &drives::SystemIsRemovable, &VolumeHoldsClips};
  CVelaPlayerDlg2* dlg = &m_dlg;
  m_pWatch = std::make_unique<drives::CardWatch>(
      std::move(sources), std::chrono::seconds(2), [dlg](const std::string& volume) {
        // The queued call runs OnCardInserted later in the window's event loop, not inside the
        // watch's callback; the volume is captured by value.
        QMetaObject::invokeMethod(dlg, [dlg, volume] { dlg->OnCardInserted(volume); }, Qt::QueuedConnection);
      });
}

// Resetting destroys the watch, so no more insertions are reported.
void CNewCardBar::StopWatch() { m_pWatch.reset(); }

void CNewCardBar::OnInserted(const std::string& volume) {
  // An insertion queued before shutdown is dropped.
  if (m_dlg.m_bShutDown) return;
  TRACE("Card put in: %s\n", volume.c_str());
  // Only the last card is kept; Open loads that one.
  m_strCard = volume;
  // The bar is made once and reused for each later card.
  if (!m_pBar) Create();
  if (auto* text = m_pBar->findChild<QLabel*>(QStringLiteral("CardBarText")))
    text->setText(CVelaPlayerDlg2::tr("A card with recordings was put in: %1")
                      .arg(QFile::decodeName(QByteArray::fromStdString(volume))));
  // Placed before it is shown, so it fits the current panel state.
  Place();
  m_pBar->show();
  m_pBar->raise();
}

void CNewCardBar::Create() {
  m_pBar = new QFrame(&m_dlg);
  m_pBar->setObjectName(QStringLiteral("CardBar"));
  m_pBar->setStyleSheet(QStringLiteral(
      "#CardBar { background: rgb(36, 39, 46); border: 1px solid rgb(70, 75, 86); }"
      "QLabel { color: rgb(230, 232, 236); }"
      "QPushButton { color: rgb(230, 232, 236); background: rgb(58, 62, 72); border: 1px solid rgb(90, 96, 110);"
      " padding: 2px 10px; }"));
  auto* row = new QHBoxLayout(m_pBar);
  row->setContentsMargins(8, 3, 4, 3);
  auto* text = new QLabel(m_pBar);
  text->setObjectName(QStringLiteral("CardBarText"));
  auto* open = new QPushButton(CVelaPlayerDlg2::tr("Open"), m_pBar);
  open->setObjectName(QStringLiteral("CardBarOpen"));
  auto* close = new QPushButton(QStringLiteral("\u00d7"), m_pBar);
  close->setObjectName(QStringLiteral("CardBarClose"));
  close->setToolTip(CVelaPlayerDlg2::tr("Close"));
  row->addWidget(text, 1);
  row->addWidget(open);
  row->addWidget(close);
  // The bar hides first; an empty card path opens nothing.
  QObject::connect(open, &QPushButton::clicked, &m_dlg, [this] {
    m_pBar->hide();
    const std::string card = m_strCard;
    if (!card.empty()) m_dlg.LoadFolder(card, true);
  });
  // Close only hides: the next card shows the same bar again.
  QObject::connect(close, &QPushButton::clicked, m_pBar, &QWidget::hide);
}

void CNewCardBar::Place() {
  if (!m_pBar) return;
  // Across the top of the video area.
  const int videoWidth = m_dlg.IsPanelShown() ? m_dlg.width() - 314 : m_dlg.width() - 7;
  // A 380-wide window with the panel gives -34, which is raised to 100.
  m_pBar->setGeometry(3, 35, std::max(videoWidth, 100), 32);
}

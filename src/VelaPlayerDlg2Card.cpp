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
  for (const std::string& name : drives::SystemRootFolders(volume)) {
    std::string upper = name;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (drives::IsCameraFolderName(upper)) return true;
  }
  return !ScanCard(volume).records.empty();
}

}  // namespace

void CVelaPlayerDlg2::StartCardWatch() {
  drives::CardWatch::Sources sources{&drives::SystemMountTable, &drives::SystemIsRemovable, &VolumeHoldsClips};
  m_pCardWatch = std::make_unique<drives::CardWatch>(
      std::move(sources), std::chrono::seconds(2), [this](const std::string& volume) {
        QMetaObject::invokeMethod(this, [this, volume] { OnCardInserted(volume); }, Qt::QueuedConnection);
      });
}

void CVelaPlayerDlg2::StopCardWatch() { m_pCardWatch.reset(); }

void CVelaPlayerDlg2::OnCardInserted(const std::string& volume) {
  if (m_bShutDown) return;
  TRACE("Card put in: %s\n", volume.c_str());
  m_strNewCard = volume;
  if (!m_pCardBar) {
    m_pCardBar = new QFrame(this);
    m_pCardBar->setObjectName(QStringLiteral("CardBar"));
    m_pCardBar->setStyleSheet(QStringLiteral(
        "#CardBar { background: rgb(36, 39, 46); border: 1px solid rgb(70, 75, 86); }"
        "QLabel { color: rgb(230, 232, 236); }"
        "QPushButton { color: rgb(230, 232, 236); background: rgb(58, 62, 72); border: 1px solid rgb(90, 96, 110);"
        " padding: 2px 10px; }"));
    auto* row = new QHBoxLayout(m_pCardBar);
    row->setContentsMargins(8, 3, 4, 3);
    auto* text = new QLabel(m_pCardBar);
    text->setObjectName(QStringLiteral("CardBarText"));
    auto* open = new QPushButton(tr("Open"), m_pCardBar);
    open->setObjectName(QStringLiteral("CardBarOpen"));
    auto* close = new QPushButton(QStringLiteral("\u00d7"), m_pCardBar);
    close->setObjectName(QStringLiteral("CardBarClose"));
    close->setToolTip(tr("Close"));
    row->addWidget(text, 1);
    row->addWidget(open);
    row->addWidget(close);
    connect(open, &QPushButton::clicked, this, [this] {
      m_pCardBar->hide();
      const std::string card = m_strNewCard;
      if (!card.empty()) LoadFolder(card, true);
    });
    connect(close, &QPushButton::clicked, m_pCardBar, &QWidget::hide);
  }
  if (auto* text = m_pCardBar->findChild<QLabel*>(QStringLiteral("CardBarText")))
    text->setText(tr("A card with recordings was put in: %1").arg(QFile::decodeName(QByteArray::fromStdString(volume))));
  PlaceCardBar();
  m_pCardBar->show();
  m_pCardBar->raise();
}

void CVelaPlayerDlg2::PlaceCardBar() {
  if (!m_pCardBar) return;
  // Across the top of the video area.
  const int videoWidth = m_bPanelShown ? width() - 314 : width() - 7;
  m_pCardBar->setGeometry(3, 35, std::max(videoWidth, 100), 32);
}

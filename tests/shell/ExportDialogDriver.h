// The window tests' hand on the video export's dialog.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "ThemeClass/ThemeDialog.h"

// Fills the export dialog `w` (open as the next modal) and clicks Export: the file `out`, and the
// layout, size and quality by their place in the lists (-1 keeps what the dialog proposed).
inline void FillExportDialog(QWidget* w, const std::filesystem::path& out, int layoutIndex, int sizeIndex,
                             int qualityIndex, QString* proposed) {
  ASSERT_EQ(w->objectName(), QStringLiteral("ExportVideoDialog"));
  auto* file = w->findChild<QLineEdit*>(QStringLiteral("file"));
  auto* layout = w->findChild<QComboBox*>(QStringLiteral("layout"));
  auto* size = w->findChild<QComboBox*>(QStringLiteral("size"));
  auto* quality = w->findChild<QComboBox*>(QStringLiteral("quality"));
  ASSERT_TRUE(file && layout && size && quality);
  if (proposed) *proposed = file->text();
  file->setText(QString::fromStdString(out.string()));
  if (layoutIndex >= 0) layout->setCurrentIndex(layoutIndex);
  if (sizeIndex >= 0) size->setCurrentIndex(sizeIndex);
  if (qualityIndex >= 0) quality->setCurrentIndex(qualityIndex);
  QWidget* button = static_cast<CThemeDialog*>(w)->GetThemeButton(1);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

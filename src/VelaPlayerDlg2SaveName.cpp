// The save dialogs' answers get the extension of what is saved when the name typed has none.
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"
#include "rules/SaveNames.h"

bool CVelaPlayerDlg2::FinishSaveName(QString& path, std::initializer_list<std::string_view> accepted,
                                     std::string_view extension) {
  const QByteArray typed = QFile::encodeName(path);
  const std::string named = savename::WithExtension(std::string_view(typed.constData(), size_t(typed.size())),
                                                    accepted, extension);
  if (named == std::string_view(typed.constData(), size_t(typed.size()))) return true;
  path = QFile::decodeName(QByteArray::fromStdString(named));
  TRACE("save name %s -> %s\n", typed.constData(), named.c_str());
  // The dialog asked about the name as typed; the name saved under is asked about here.
  if (!QFileInfo::exists(path)) return true;
  QMessageBox ask(QMessageBox::Question, tr("Save"),
                  tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.setObjectName(QStringLiteral("ReplaceQuestion"));
  ask.setDefaultButton(QMessageBox::No);
  return ask.exec() == QMessageBox::Yes;
}

// The save dialogs' answers get the extension of what is saved when the name typed has none.
#include <sys/stat.h>

#include <QMessageBox>

#include "VelaPlayerDlg2.h"
#include "platform/Trace.h"
#include "rules/PathText.h"
#include "rules/SaveNames.h"

bool CVelaPlayerDlg2::FinishSaveName(std::string& path, std::initializer_list<std::string_view> accepted,
                                     std::string_view extension) {
  std::string named = savename::WithExtension(path, accepted, extension);
  if (named == path) return true;
  TRACE("save name %s -> %s\n", path.c_str(), named.c_str());
  path = std::move(named);
  // The dialog asked about the name as typed; the name saved under is asked about here.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return true;
  QMessageBox ask(QMessageBox::Question, tr("Save"),
                  tr("%1 already exists.\nDo you want to replace it?")
                      .arg(QString::fromStdString(pathtext::Display(pathtext::FileNameOf(path)))),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.setObjectName(QStringLiteral("ReplaceQuestion"));
  ask.setDefaultButton(QMessageBox::No);
  return ask.exec() == QMessageBox::Yes;
}

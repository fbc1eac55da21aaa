/*
 * Supplies the program's built-in wording for theme text keys and installs the translators that
 * localise it. GetProgramText scans a fixed table of section, key and English entries and passes
 * the English through QCoreApplication::translate in the "ThemeText" context. What it returns
 * therefore depends on whichever translator InstallTranslations last installed.
 * InstallTranslations keeps its translators in two function-local unique_ptrs, because
 * QCoreApplication holds only a pointer to an installed translator and that translator must stay
 * alive while installed.
 */
#include "ThemeClass/ProgramTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/Trace.h"

namespace {

// One table row: the ini section and key it answers, and the English source text that translation
// files are keyed by.
struct ProgramText {
  const char* section;
  const char* key;
  const char* text;
};

// Texts only; numbers, times and version strings stay with the theme.
constexpr ProgramText kTexts[] = {
    {"DlgConfig", "BtnDel(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Delete")},
    {"DlgConfig", "BtnDelAll(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Delete all")},
    {"DlgConfig", "StaticVer(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Version")},
    {"DlgConfig", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
    {"DlgConfig", "BtnMin(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Minimise")},
    {"DlgConfig", "BtnFullScreen(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Full screen")},
    {"DlgConfig", "BtnFileOpen(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Open a folder")},
    {"DlgConfig", "BtnMoviePlay(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Play / pause")},
    {"DlgConfig", "BtnMovieStop(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Stop")},
    {"DlgConfig", "BtnMoviePrev(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Previous recording")},
    {"DlgConfig", "BtnMovieNext(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Next recording")},
    {"DlgConfig", "BtnOnOff(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Magnifier on / off")},
    {"DlgConfig", "BtnResize(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Zoom")},
    {"DlgConfig", "BtnLowResize(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Brighten dark pictures")},
    {"DlgConfig", "BtnCapture(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Save the picture")},
    {"DlgConfig", "BtnDel(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Delete the selected recording")},
    {"DlgConfig", "BtnDelAll(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Delete all listed recordings")},
    {"DlgConfig", "BtnMute(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Sound on / off")},
    {"DlgConfig", "BtnRate(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Normal speed")},
    {"DlgConfig", "BtnSettings(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "GPS map on / off")},
    {"DlgConfig", "BtnExpand(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Show / hide the file list")},
    {"DlgConfig", "BtnChLayout(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "All cameras")},
    {"DlgConfig", "BtnCh1(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Camera 1")},
    {"DlgConfig", "BtnCh2(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Camera 2")},
    {"DlgConfig", "BtnCh3(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Camera 3")},
    {"DlgConfig", "BtnCh4(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Camera 4")},
    {"DlgConfig", "SliderSeekTime(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Play position")},
    {"DlgConfig", "SliderVolume(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Volume")},
    {"DlgConfig", "SliderRate(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Playback speed")},
    {"DlgGps", "StaticLat(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Latitude")},
    {"DlgGps", "StaticLong(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Longitude")},
    {"DlgGps", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close the map")},
    {"DlgGps", "BtnMin(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Minimise")},
    {"DlgGps", "BtnFull(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Full screen")},
    {"DlgGps", "BtnRepos(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Follow the position")},
    {"DlgMsgBox_Corrupted", "Dlg(Caption)",
     QT_TRANSLATE_NOOP("ThemeText", "This recording cannot be played.\\nThe file is damaged or not a video.")},
    {"DlgMsgBox_CheckFile", "Dlg(Caption)",
     QT_TRANSLATE_NOOP("ThemeText", "The recording could not be opened.\\nCheck that the card is readable.")},
    {"DlgMsgBox_FileGone", "Dlg(Caption)",
     QT_TRANSLATE_NOOP("ThemeText", "The recording is no longer there.\\nThe card may have been removed.")},
    {"DlgMsgBox_NotAnswering", "Dlg(Caption)",
     QT_TRANSLATE_NOOP("ThemeText", "The viewer that is already running does not answer.\\nTry again once it does.")},
    {"DlgMsgBox_DeleteFileFinish", "Dlg(Caption)", QT_TRANSLATE_NOOP("ThemeText", "The recording was deleted.")},
    {"DlgMsgBox_DeleteFile", "Dlg(Caption)",
     QT_TRANSLATE_NOOP("ThemeText", "Delete the selected recording?\\nThis cannot be undone.")},
    {"DlgMsgBox_DeleteFile", "BtnYes(Caption)", QT_TRANSLATE_NOOP("ThemeText", "Yes")},
    {"DlgMsgBox_DeleteFile", "BtnNo(Caption)", QT_TRANSLATE_NOOP("ThemeText", "No")},
    {"DlgMsgBox_Corrupted", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
    {"DlgMsgBox_CheckFile", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
    {"DlgMsgBox_DeleteFileFinish", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
    {"DlgMsgBox_FileGone", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
    {"DlgMsgBox_NotAnswering", "BtnExit(ToolTip)", QT_TRANSLATE_NOOP("ThemeText", "Close")},
};

// Holds the program's own translator between calls; the static lives until program exit, so the
// pointer handed to installTranslator stays valid while it is installed.
std::unique_ptr<QTranslator>& Loaded() {
  static std::unique_ptr<QTranslator> t;
  return t;
}
// Qt's own words (the file dialog's buttons ...), where the system has them.
std::unique_ptr<QTranslator>& LoadedQt() {
  // Filled only after the program's own translation has loaded, because InstallTranslations
  // returns before reaching the Qt base translation otherwise.
  static std::unique_ptr<QTranslator> t;
  return t;
}

}  // namespace

// The first matching row wins; a key outside the table returns false and leaves `text` as it was.
// With no translator installed, translate() gives back the English, so that is the fallback.
// Messages keep their two-character backslash-n pairs, which CaptionWithLineBreaks in
// ThemeConfig.cpp turns into real line breaks.
bool GetProgramText(const std::string& section, const std::string& key, std::string& text) {
  for (const ProgramText& t : kTexts) {
    if (section == t.section && key == t.key) {
      // Translated on every call rather than cached, so a later InstallTranslations changes the
      // words returned from then on.
      text = QCoreApplication::translate("ThemeText", t.text).toStdString();
      return true;
    }
  }
  return false;
}

QString InstallTranslations(const QLocale& locale) {
  std::unique_ptr<QTranslator>& loaded = Loaded();
  // Both old translators are removed and freed before anything loads, so a failed load below
  // leaves the program in English with Qt's own words untranslated as well.
  for (std::unique_ptr<QTranslator>* t : {&loaded, &LoadedQt()}) {
    if (*t) QCoreApplication::removeTranslator(t->get());
    t->reset();
  }
  auto t = std::make_unique<QTranslator>();
  // Tries the locale's UI languages in order ("ja_JP", "ja", ...); English is the source text.
  if (!t->load(locale, QStringLiteral("ovrano"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
    // Returning here means neither translator is installed and the caller gets an empty string.
    TRACE("Translation: none for %s\n", qPrintable(locale.name()));
    return {};
  }
  // Read before the move below; it is the language stored in the loaded .qm file, not the locale
  // name asked for.
  const QString language = t->language();
  QCoreApplication::installTranslator(t.get());
  // Moving the unique_ptr keeps the object at the same address, so the pointer QCoreApplication
  // already holds stays good.
  loaded = std::move(t);
  auto qt = std::make_unique<QTranslator>();
  // Qt's base translations come from its installed translations folder; when none exist for the
  // locale, nothing reports it and the program's own language is still returned.
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    LoadedQt() = std::move(qt);
  }
  TRACE("Translation: %s\n", qPrintable(language));
  return language;
}

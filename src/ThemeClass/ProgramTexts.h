// The program's own words for the theme's text keys, and the translation for the user's language.
//
// A theme's ConfigText.ini wins wherever it gives a key; the program's text (translated) fills
// the keys it leaves out, so a theme that restates no texts speaks the user's language.
#pragma once

#include <QLocale>
#include <QString>
#include <string>

// The translated program text for a ConfigText.ini key ("DlgConfig", "BtnFileOpen(ToolTip)"); false
// when the program has none for it.
bool GetProgramText(const std::string& section, const std::string& key, std::string& text);

// Loads the translation for `locale` (the program's English needs none) in place of any loaded
// before; returns the language loaded ("ja"), or empty when English stays.
QString InstallTranslations(const QLocale& locale);

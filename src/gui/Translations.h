// The program's texts in the desktop's language: Qt's translation files of
// the program (translations/ beside the program) and of Qt's own dialogs.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// The folder of the program's translation files: "translations" beside the
// program, in the build tree as in an install.
QString TranslationsFolder();

// Installs the translations for the languages the locale's user interface
// asks for, in order of preference (QLocale::uiLanguages: LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG). English needs none. Safe to call once per application.
void InstallTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

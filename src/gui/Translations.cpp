#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Loads one translation for the locale from a folder; the application owns
// what it installs.
void InstallOne(QCoreApplication& application, const QLocale& locale, const QString& name,
                const QString& folder) {
    auto* translator = new QTranslator(&application);
    if (translator->load(locale, name, QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

QString TranslationsFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

void InstallTranslations(QCoreApplication& application, const QLocale& locale) {
    // Qt's own texts first: the program's, installed after, are asked first.
    InstallOne(application, locale, QStringLiteral("qtbase"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    InstallOne(application, locale, QStringLiteral("dormix"), TranslationsFolder());
}

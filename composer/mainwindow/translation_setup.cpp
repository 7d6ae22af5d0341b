// The composer's translations: its own catalogue and Qt's, chosen by the system locale.
#include "mainwindow/translation_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Loads one catalogue into a translator owned by the application and installs it.
bool install_one(QCoreApplication &app, const QString &name, const QString &directory)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(name, directory) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace

int install_composer_translations(QCoreApplication &app)
{
    return install_composer_translations(app, QLocale::system().name().left(2));
}

int install_composer_translations(QCoreApplication &app, const QString &language)
{
    int installed = 0;
    if (install_one(app, QStringLiteral("preview_") + language, QStringLiteral(":/int/")))
        ++installed;
    if (install_one(app, QStringLiteral("qtbase_") + language,
                    QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        ++installed;
    return installed;
}

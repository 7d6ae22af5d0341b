// The composer's translations: its own catalogue and Qt's, chosen by the system locale.
#ifndef QF_COMPOSER_MAINWINDOW_TRANSLATION_SETUP_H
#define QF_COMPOSER_MAINWINDOW_TRANSLATION_SETUP_H

class QCoreApplication;
class QString;

// Installs ":/int/preview_<ll>.qm" and then Qt's "qtbase_<ll>" from Qt's translations
// directory, <ll> being the first two letters of the system locale's name; a catalogue that
// is missing is skipped, which leaves the English texts. Answers how many were installed.
int install_composer_translations(QCoreApplication &app);
// The same for a given two-letter language code.
int install_composer_translations(QCoreApplication &app, const QString &language);

#endif

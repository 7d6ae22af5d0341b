// Free file names in the composer's cache directory for files it takes over (from the hot
// folder): the source's name with a three-digit (or longer) counter, taken by an exclusive
// create so that no two composers, and no two files, share one.
#ifndef QF_COMPOSER_MAINWINDOW_SAVE_PATH_H
#define QF_COMPOSER_MAINWINDOW_SAVE_PATH_H

#include <QDir>
#include <QString>

// The name stem of a source file: its name up to the first dot, without a counter "_NNN"
// that an earlier take-over added.
QString save_path_stem(const QString &source);

// Creates the first free file "<stem>_%03d.<extension>" (0, 1, 2 ... with no upper end but
// the counter's range) in dir, empty and private to the user, and returns its absolute
// path; an empty text (logged) when no file can be created there.
QString take_free_save_path(const QDir &dir, const QString &source, const QString &extension);

#endif

// take_free_save_path: the first free counter name in the cache directory, taken by creating
// the file exclusively, so a file taken over never replaces an earlier one.
#include "mainwindow/save_path.h"

#include "system/os_class.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

QString save_path_stem(const QString &source)
{
    const QString name = QFileInfo(source).fileName();
    // The cut is at the first dot, so "scan.v2.pdf" gives "scan".
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    const int n = stem.size();
    // "img_007" becomes "img", while "img_0007" stays, having no underscore fourth from the end.
    // isDigit accepts digits of other scripts too, hence the limit to ASCII.
    if (n >= 4 && stem.at(n - 4) == QLatin1Char('_') && stem.at(n - 3).isDigit() &&
        stem.at(n - 2).isDigit() && stem.at(n - 1).isDigit() && stem.at(n - 3).unicode() < 128 &&
        stem.at(n - 2).unicode() < 128 && stem.at(n - 1).unicode() < 128)
        stem.chop(4);
    return stem;
}

QString take_free_save_path(const QDir &dir, const QString &source, const QString &extension)
{
    const QString stem = save_path_stem(source);
    for (int i = 0; i < INT_MAX; i++) {
        const QString candidate =
            dir.absoluteFilePath(stem + QString::asprintf("_%03d.", i) + extension);
        const QByteArray name = QFile::encodeName(candidate);
        // O_EXCL makes the test for a free name and its creation one step, so two processes cannot
        // both get it.
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The empty file stays behind and holds the name for the caller.
            close(fd);
            return candidate;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST)
            break;
    }
    if (g_os)
        g_os->printerror("Main::getSavePath: no free file name in the cache directory");
    return QString();
}

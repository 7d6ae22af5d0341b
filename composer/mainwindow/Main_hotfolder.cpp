// Main: the hot-folder inbox: the folder and its lock are found at the start-up, and every
// change of the folder (and a second after a file that was not taken yet) moves the files
// that are completely written into the cache directory and hands them to the high-resolution
// reader.
#include "mainwindow/Main.h"

#include "mainwindow/composer_timer.h"
#include "sources/InputThread.h"
#include "system/os_class.h"

#include <QDir>

void Main::setupHotfolder()
{
    // The lock file and the default folder lie in the organisation's cache directory, two
    // levels above this process's preview cache.
    QDir dir(cacheDir.absolutePath());
    dir.cdUp();
    dir.cdUp();
    hotfolderLockPath = dir.absoluteFilePath(QStringLiteral("hotfolderLock.lck"));
    hotfolderLocked = false;
    acquireHotfolderLock();
    dir.cd(QStringLiteral("inbox"));
    char setting[QF_PATH_MAX] = {};
    if (g_os && g_os->get_hotfolder_dir(setting) == QF_OK)
        hotfolderPath = QString::fromLocal8Bit(setting);
    else
        hotfolderPath = dir.absolutePath();
    hotfolderWatcher.addPath(hotfolderPath);
    connect(&hotfolderWatcher, &QFileSystemWatcher::directoryChanged, this,
            &Main::watchDirModified, Qt::UniqueConnection);
    watchDirModified(hotfolderPath);
}

bool Main::acquireHotfolderLock()
{
    if (!hotfolderLocked && !hotfolderLockPath.isEmpty())
        hotfolderLocked = hotfolderLock.acquire(hotfolderLockPath);
    return hotfolderLocked;
}

void Main::watchDirModified(const QString &path)
{
    scanHotfolder(path, true);
}

void Main::timerFileAccess()
{
    scanHotfolder(hotfolderPath, false);
}

void Main::scanHotfolder(const QString &path, bool directoryChanged)
{
    hotfolderScans++;
    // Without the lock another composer takes the files; this one tries again next time.
    if (!acquireHotfolderLock() || !hiresThread)
        return;
    const hotfolder_inbox::scan_result r = hotfolderInbox.scan(
        path, directoryChanged, composer_now_ms(), cacheDir.absolutePath(),
        [this](const QString &source, const QString &suffix) { return getSavePath(source, suffix); });
    for (const hotfolder_inbox::taken_file &f : r.taken)
        queueFileLoad(hiresThread, f.path, f.mode);
    if (r.retry && !hotfolderRetryPending) {
        hotfolderRetryPending = true;
        composer_start_timer(1000, this, [this]() {
            hotfolderRetryPending = false;
            timerFileAccess();
        });
    }
}

void Main::queueFileLoad(InputThread *reader, const QString &path, int mode)
{
    if (reader)
        invoke_queued(reader->get_worker(), "slot_loadExternalImage", Q_ARG(QString, path),
                      Q_ARG(int, mode));
}

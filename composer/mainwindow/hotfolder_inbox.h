// The hot-folder inbox: which files of the folder are taken, the lock that keeps the folder
// for one composer, the wait until a file is completely written, and its move into the
// composer's cache directory (by a copy when the folder lies on another file system).
#ifndef QF_COMPOSER_MAINWINDOW_HOTFOLDER_INBOX_H
#define QF_COMPOSER_MAINWINDOW_HOTFOLDER_INBOX_H

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <sys/stat.h>

// Modes a taken file is handed to the reader with: a picture taken from the hot folder (2),
// a document (PDF, PostScript or EPS) taken from it (4096 + 2).
constexpr int hotfolder_image_mode = 2;
constexpr int hotfolder_document_mode = 4098;
// A file is taken when its size and modification time stayed the same this long.
constexpr int hotfolder_stable_ms = 1000;
// Failed attempts to take one file before it is left until the folder changes again.
constexpr int hotfolder_max_tries = 10;

// True for a file name the inbox takes: not hidden, and ending in ".bmp", ".jpg", ".jpeg",
// ".tif", ".png", ".tiff", ".ps", ".eps" or ".pdf" in any case.
bool hotfolder_name_taken(const QString &name);
// The mode a moved file is handed on with, by its suffix in any case: 2 for a picture
// (bmp, jpg, jpeg, tiff, tif, png, gif), 4098 for a document (pdf, eps, ps), 0 for none.
int hotfolder_load_mode(const QString &suffix);

// The lock that keeps the hot folder for one composer: an exclusive, non-blocking flock on
// the lock file, opened without following a link and held open while the object lives.
class hotfolder_lock {
public:
    hotfolder_lock() = default;
    hotfolder_lock(const hotfolder_lock &) = delete;
    hotfolder_lock &operator=(const hotfolder_lock &) = delete;
    ~hotfolder_lock();
    // Takes the lock on the file at path (created 0600 when missing) unless it is held
    // already: true when this object holds it.
    bool acquire(const QString &path);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Moves the file src, checked as the plain file checked, to dest (an empty file made for it):
// by a rename, or, when src lies on another file system, by a copy to an exclusive temporary
// name in cacheDir that is flushed, checked and renamed to dest before src is removed. 0, or
// -9 (logged) when the file could not be moved: dest and any copy are removed again and src
// stays where it is.
int hotfolder_move(const QString &src, const struct stat &checked, const QString &dest,
                   const QString &cacheDir);

// One composer's view of its hot folder across scans.
class hotfolder_inbox {
public:
    // A file moved into the cache directory and the mode to hand it on with.
    struct taken_file {
        QString path;
        int mode = 0;
    };
    struct scan_result {
        QList<taken_file> taken;   // in the order of their names
        bool retry = false;        // some file is to be looked at again a second later
    };
    // Forms the destination of a file (its name and suffix), created empty; empty: none.
    using save_path_fn = std::function<QString(const QString &source, const QString &suffix)>;

    // Looks at every entry of the folder dir at the time now (milliseconds): plain files of
    // this user with a taken name that are unchanged for a second and open for reading and
    // writing are moved to the name savePath gives them in cacheDir. Links, other kinds of
    // files and files of other users are skipped (logged once each). A file that failed
    // hotfolder_max_tries times is logged once and left alone until a scan with
    // directoryChanged. A folder that others may write to is warned about once.
    scan_result scan(const QString &dir, bool directoryChanged, int64_t now,
                     const QString &cacheDir, const save_path_fn &savePath);

private:
    struct file_state {
        off_t size = -1;
        int64_t mtimeNs = -1;
        int64_t seenAt = 0;   // when size and time were first seen as they are
        int tries = 0;
        bool givenUp = false;
    };
    // Counts a failed attempt: true when the file is to be tried again.
    bool failed(const QString &path, file_state &state, const char *why);

    QMap<QString, file_state> files_;
    QSet<QString> skipped_;   // entries logged as skipped
    QSet<QString> warned_;    // folders warned about
};

#endif

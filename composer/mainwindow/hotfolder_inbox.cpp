// The hot-folder inbox: names taken, the folder's lock, the wait for a complete file, and the
// move into the cache directory.
#include "mainwindow/hotfolder_inbox.h"

#include "support/result_codes.h"
#include "system/os_class.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Suffixes of the files taken from the folder, and of the two kinds handed on.
const char *const taken_suffixes[] = {"bmp", "jpg", "jpeg", "tif", "png", "tiff", "ps", "eps", "pdf"};
const char *const image_suffixes[] = {"bmp", "jpg", "jpeg", "tiff", "tif", "png", "gif"};
const char *const document_suffixes[] = {"pdf", "eps", "ps"};

template <size_t N>
bool listed(const char *const (&list)[N], const QString &suffix)
{
    // Only the given suffix is lowered, so the list entries must be in lower case themselves:
    // "PDF" matches "pdf".
    const QString s = suffix.toLower();
    return std::any_of(list, list + N, [&](const char *x) { return s == QLatin1String(x); });
}

void log_file(const char *what, const QString &path)
{
    if (g_os)
        g_os->printlog_text((QStringLiteral("hot folder: ") + QLatin1String(what) +
                             QStringLiteral(": ") + path)
                                .toLocal8Bit()
                                .constData());
}

// Device and inode together identify a file whatever its name, so a file swapped in under the same
// name between a check and its use shows up as different.
bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of n bytes: false on a failed write.
bool write_all(int fd, const char *data, ssize_t n)
{
    // write may accept fewer bytes than asked, so each round goes on with the rest; a call
    // interrupted by a signal is repeated.
    while (n > 0) {
        ssize_t w = write(fd, data, (size_t)n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

// Copies the open file in to out: true when every byte was read and written.
bool copy_all(int in, int out)
{
    char buf[65536];
    for (;;) {
        ssize_t r = read(in, buf, sizeof(buf));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        if (!write_all(out, buf, r))
            return false;
    }
}

// Copies src (the file checked) to dest through a temporary file in cacheDir, then removes
// src. 0, or -9 with dest, the copy and src as they were before the move began.
int copy_across(const QByteArray &src, const struct stat &checked, const QByteArray &dest,
                const QString &cacheDir)
{
    static std::atomic<int> counter{0};
    // The name may point elsewhere by now: O_NOFOLLOW refuses a link, O_NONBLOCK keeps the open
    // from hanging on a pipe, and fstat compares the file really opened with the one checked.
    int in = open(src.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, checked)) {
        if (in >= 0)
            close(in);
        return QF_WRITE_FAILED;
    }
    QByteArray tmp;
    int out = -1;
    // O_EXCL refuses an existing name, and the counter moves on with each try, so a leftover file
    // only costs one round. Errors other than EEXIST would repeat and end the loop at once.
    for (int i = 0; i < 1000 && out < 0; i++) {
        tmp = QFile::encodeName(cacheDir + QStringLiteral("/hotfolder_%1_%2.tmp")
                                               .arg(getpid())
                                               .arg(counter.fetch_add(1)));
        out = open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        close(in);
        return QF_WRITE_FAILED;
    }
    struct stat copied;
    // The source's size is read again after the copy, so a file that grew or shrank meanwhile
    // fails. fsync comes before the rename so that the data is written out before the final name
    // appears.
    bool ok = copy_all(in, out) && fsync(out) == 0 && fstat(out, &copied) == 0 &&
              fstat(in, &st) == 0 && copied.st_size == st.st_size;
    close(in);
    // close stands first so that it runs even when the copy has failed; its own error also counts
    // as a failed copy.
    ok = close(out) == 0 && ok;
    if (ok && rename(tmp.constData(), dest.constData()) != 0)
        ok = false;
    if (!ok) {
        unlink(tmp.constData());
        return QF_WRITE_FAILED;
    }
    // The original goes last: when it cannot, the copy goes instead, so the file is not
    // taken twice.
    if (unlink(src.constData()) != 0) {
        unlink(dest.constData());
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

} // namespace

bool hotfolder_name_taken(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    // The last dot decides: "scan.v2.PDF" has it at 7 and is taken for "PDF", while "pdf" has
    // none, gives -1 and is refused.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && listed(taken_suffixes, name.mid(dot + 1));
}

int hotfolder_load_mode(const QString &suffix)
{
    if (listed(image_suffixes, suffix))
        return hotfolder_image_mode;
    if (listed(document_suffixes, suffix))
        return hotfolder_document_mode;
    return 0;
}

// Closing the descriptor gives up the flock; the lock file itself stays on disk.
hotfolder_lock::~hotfolder_lock()
{
    if (fd_ >= 0)
        close(fd_);
}

// Does not wait: LOCK_NB makes it return false at once when another holder has the lock. On
// success the descriptor stays open, since the lock lasts only as long as it does; a further call
// on a held lock returns true.
bool hotfolder_lock::acquire(const QString &path)
{
    if (fd_ >= 0)
        return true;
    const QByteArray name = QFile::encodeName(path);
    int fd = open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

int hotfolder_move(const QString &src, const struct stat &checked, const QString &dest,
                   const QString &cacheDir)
{
    const QByteArray from = QFile::encodeName(src), to = QFile::encodeName(dest);
    int r = QF_OK;
    if (rename(from.constData(), to.constData()) == 0) {
        // A link put in the file's place after it was checked is not taken.
        struct stat moved;
        // rename acts on the name, not on the file checked earlier. Within one file system the
        // inode survives the move, so comparing it afterwards proves which file arrived.
        if (lstat(to.constData(), &moved) != 0 || !S_ISREG(moved.st_mode) ||
            !same_file(moved, checked)) {
            unlink(to.constData());
            log_file("replaced while it was taken, dropped", src);
            return QF_WRITE_FAILED;
        }
        return QF_OK;
    }
    // EXDEV means that the two paths lie on different file systems, where rename cannot work and
    // the bytes must be copied.
    if (errno == EXDEV)
        r = copy_across(from, checked, to, cacheDir);
    else
        r = QF_WRITE_FAILED;
    if (r != QF_OK)
        unlink(to.constData());
    return r;
}

// Counts a failed attempt and returns whether another one is due. The attempt that reaches
// hotfolder_max_tries sets givenUp instead. It changes the caller's copy of the state, which must
// be put into seen afterwards.
bool hotfolder_inbox::failed(const QString &path, file_state &state, const char *why)
{
    if (++state.tries < hotfolder_max_tries)
        return true;
    state.givenUp = true;
    log_file((std::string(why) + ", left until the folder changes").c_str(), path);
    return false;
}

// Makes one pass over the folder without waiting. A file is taken only on a later pass than the
// one that first saw its size and time, once these held still long enough; what is known of it
// lives in files_ between passes. result.retry asks the caller for another pass.
hotfolder_inbox::scan_result hotfolder_inbox::scan(const QString &dir, bool directoryChanged,
                                                   int64_t now, const QString &cacheDir,
                                                   const save_path_fn &savePath)
{
    scan_result result;
    const QByteArray folder = QFile::encodeName(dir);
    struct stat fst;
    // 022 covers the write bits of group and others; warned_ limits the message to one for each
    // folder path.
    if (stat(folder.constData(), &fst) == 0 && S_ISDIR(fst.st_mode) && (fst.st_mode & 022) &&
        !warned_.contains(dir)) {
        warned_.insert(dir);
        if (g_os)
            g_os->printerror_text(
                (QStringLiteral("hot folder ") + dir +
                 QStringLiteral(" can be written by other users: only plain files of your own "
                                "are taken from it"))
                    .toLocal8Bit()
                    .constData());
    }
    QStringList names;
    if (DIR *d = opendir(folder.constData())) {
        while (dirent *e = readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (hotfolder_name_taken(name))
                names.append(name);
        }
        closedir(d);
    }
    // readdir gives no useful order, so sorting makes files be taken by name.
    names.sort();

    // Built anew on each pass: a file that has left the folder drops out, and a later one of the
    // same name starts from the beginning.
    QMap<QString, file_state> seen;
    QSet<QString> skipped;
    for (const QString &name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        const QByteArray local = QFile::encodeName(path);
        struct stat st;
        // lstat looks at a link itself, not its target, so the test below can refuse it.
        if (lstat(local.constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            skipped.insert(path);
            // Logged only when the previous pass did not skip the same path, so a file that stays
            // does not fill the log.
            if (!skipped_.contains(path))
                log_file(S_ISLNK(st.st_mode) ? "a link, skipped"
                         : S_ISREG(st.st_mode) ? "a file of another user, skipped"
                                               : "not a plain file, skipped",
                         path);
            continue;
        }
        file_state state = files_.value(path);
        if (directoryChanged && state.givenUp) {
            state.givenUp = false;
            state.tries = 0;
        }
        // Carried over without asking for a retry, so given-up files alone cause no further
        // passes.
        if (state.givenUp) {
            seen.insert(path, state);
            continue;
        }
        // Whole nanoseconds tell apart two writes within one second: 5 s and 20 ns become
        // 5000000020.
        const int64_t mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
        if (state.size != st.st_size || state.mtimeNs != mtime) {
            // New or still being written: looked at again once it kept still for a second.
            state.size = st.st_size;
            state.mtimeNs = mtime;
            state.seenAt = now;
            seen.insert(path, state);
            result.retry = true;
            continue;
        }
        if (now - state.seenAt < hotfolder_stable_ms) {
            seen.insert(path, state);
            result.retry = true;
            continue;
        }
        // Only a probe for read and write access, closed again with nothing written.
        int fd = open(local.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened;
        const bool usable = fd >= 0 && fstat(fd, &opened) == 0 && same_file(opened, st);
        if (fd >= 0)
            close(fd);
        if (!usable) {
            // failed must stand left of the ||: on the right it would be skipped once retry is
            // true, and the try would go uncounted.
            result.retry = failed(path, state, "cannot be opened for reading and writing") || result.retry;
            seen.insert(path, state);
            continue;
        }
        const QString dest = savePath(path, QFileInfo(name).suffix());
        if (dest.isEmpty() || hotfolder_move(path, st, dest, cacheDir) != QF_OK) {
            result.retry = failed(path, state, "cannot be moved into the cache directory") || result.retry;
            seen.insert(path, state);
            continue;
        }
        // A taken file is not put into seen, so its state ends here.
        const QFileInfo moved(dest);
        const int mode = hotfolder_load_mode(moved.suffix());
        if (mode)
            result.taken.append({moved.absoluteFilePath(), mode});
    }
    files_ = seen;
    skipped_ = skipped;
    return result;
}

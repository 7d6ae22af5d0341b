// A settings file of the composer rewritten safely through a copy in its own directory.
#include "dialogs/settings_file.h"

#include "dialogs/message_box.h"
#include "support/result_codes.h"
#include "system/os_class.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QVariant>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed before a path counts as a loop.
constexpr int max_link_depth = 40;

void log_failure(const char *what, const QString &path)
{
    if (!g_os)
        return;
    g_os->printerror(what);
    g_os->printlog_text(path.toLocal8Bit().constData());
}

// The file a path finally names, following links (a dangling link names its target).
QString link_target(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink() && depth < max_link_depth; depth++)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

bool write_all(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// True when the file at path holds exactly these keys with these values.
bool same_values(const QString &path, const QMap<QString, QVariant> &expected)
{
    QSettings back(path, QSettings::IniFormat);
    if (back.status() != QSettings::NoError || back.allKeys().size() != expected.size())
        return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant v = back.value(it.key());
        const bool list = it.value().type() == QVariant::StringList || v.type() == QVariant::StringList;
        if (list ? v.toStringList() != it.value().toStringList()
                 : v.toString() != it.value().toString())
            return false;
    }
    return true;
}

} // namespace

settings_file::settings_file(const QString &path) : target_(link_target(path))
{
    const QFileInfo info(target_);
    QDir().mkpath(info.absolutePath());
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                           info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        log_failure("settings_file: no temporary file beside the settings file", target_);
        failed_ = true;
        return;
    }
    temp_ = QFile::decodeName(pattern);
    QFile old(target_);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly) || !write_all(fd, old.readAll()))
            failed_ = true;
    }
    if (::close(fd) != 0)
        failed_ = true;
    settings_ = std::make_unique<QSettings>(temp_, QSettings::IniFormat);
}

settings_file::~settings_file()
{
    settings_.reset();
    if (!temp_.isEmpty())
        ::unlink(QFile::encodeName(temp_).constData());
}

int settings_file::commit()
{
    if (!settings_ || temp_.isEmpty()) {
        log_failure("settings_file::commit: the settings file cannot be written", target_);
        return QF_WRITE_FAILED;
    }
    settings_->sync();
    bool ok = !failed_ && settings_->status() == QSettings::NoError;
    QMap<QString, QVariant> expected;
    for (const QString &key : settings_->allKeys())
        expected.insert(key, settings_->value(key));
    settings_.reset();
    // The settings library does not see every failed write (a full disk may cut the file
    // short): the copy is read back under a new name and must hold every value.
    const QString checked = temp_ + QStringLiteral("v");
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(checked).constData()) == 0)
        temp_ = checked;
    else
        ok = false;
    if (ok && !same_values(checked, expected))
        ok = false;
    const QByteArray temp = QFile::encodeName(temp_);
    const QByteArray target = QFile::encodeName(target_);
    if (ok) {
        // The copy reaches the disk before it takes the file's place.
        const int fd = ::open(temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) {
            struct stat old;
            if (::stat(target.constData(), &old) == 0) {
                // Owner and group first: changing them may clear the set-id bits.
                if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)
                    ok = false;
                if (::fchmod(fd, old.st_mode & 07777) != 0)
                    ok = false;
            } else {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                if (::fchmod(fd, 0666 & ~mask) != 0)
                    ok = false;
            }
            if (::close(fd) != 0)
                ok = false;
        }
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.constData());
        temp_.clear();
        log_failure("settings_file::commit: the settings file cannot be written", target_);
        return QF_WRITE_FAILED;
    }
    temp_.clear();
    // The directory entry of the new file reaches the disk too.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QF_OK;
}

int settings_file::commit_or_warn(QWidget *parent)
{
    const int r = commit();
    if (r != QF_OK)
        message_box(parent, 0,
                    QCoreApplication::translate("settings_file",
                                                "The settings could not be saved."),
                    QCoreApplication::translate("settings_file",
                                                "The file %1 was kept as it was.")
                        .arg(target_));
    return r;
}

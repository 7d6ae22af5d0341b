// A settings file of the composer rewritten safely: the changes go into a copy beside the
// file, which replaces it only once all of it is on the disk; a link stays a link and the
// file keeps its owner, group and mode.
#ifndef QF_COMPOSER_DIALOGS_SETTINGS_FILE_H
#define QF_COMPOSER_DIALOGS_SETTINGS_FILE_H

#include <QString>
#include <memory>

class QSettings;
class QWidget;

class settings_file {
public:
    // Copies the file at path (it need not exist; its directory is made) into a new
    // temporary file in the directory of the file a link leads to.
    explicit settings_file(const QString &path);
    // Removes a copy that was not committed; the file stays as it was.
    ~settings_file();
    settings_file(const settings_file &) = delete;
    settings_file &operator=(const settings_file &) = delete;

    // The settings of the copy, to read and change; null when no copy could be made.
    QSettings *settings() const { return settings_.get(); }
    // Writes the copy out, flushes it to the disk and renames it over the file: 0, or -9 when
    // the copy could not be made, written, flushed or renamed (the file is then left whole).
    int commit();
    // commit, and on a failure one message box over parent naming the file.
    int commit_or_warn(QWidget *parent);
    // The file that is replaced (a link's target).
    const QString &target() const { return target_; }

private:
    QString target_;
    QString temp_;
    std::unique_ptr<QSettings> settings_;
    bool failed_ = false;
};

#endif

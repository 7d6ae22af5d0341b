// The Qt messages (qWarning and the like) logged while one of these lives, for tests that a
// window or dialog is built without Qt complaining about it.
#pragma once

#include <QtGlobal>
#include <QString>
#include <QStringList>

namespace qf_test {

class qt_message_log {
public:
    qt_message_log() { previous_ = qInstallMessageHandler(&qt_message_log::record); current() = this; }
    ~qt_message_log()
    {
        current() = nullptr;
        qInstallMessageHandler(previous_);
    }
    qt_message_log(const qt_message_log &) = delete;
    qt_message_log &operator=(const qt_message_log &) = delete;

    // The messages that begin with the prefix, one a line ("" when none).
    std::string starting_with(const QString &prefix) const
    {
        QStringList found;
        for (const QString &m : messages_)
            if (m.startsWith(prefix))
                found << m;
        return found.join(QLatin1Char('\n')).toStdString();
    }

private:
    static qt_message_log *&current()
    {
        static qt_message_log *log = nullptr;
        return log;
    }
    static void record(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (current())
            current()->messages_ << message;
    }

    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

}  // namespace qf_test

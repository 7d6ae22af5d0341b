// A translator for the tests that translates every text of the contexts it is given into the
// context's name in brackets followed by the text, so a test sees which context a text took.
#ifndef QF_TEST_COMPOSER_MARKING_TRANSLATOR_H
#define QF_TEST_COMPOSER_MARKING_TRANSLATOR_H

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

namespace qf_test {

class marking_translator : public QTranslator {
public:
    explicit marking_translator(const QStringList &contexts) : contexts_(contexts)
    {
        QCoreApplication::installTranslator(this);
    }
    ~marking_translator() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (!contexts_.contains(QLatin1String(context)) || !source || !*source)
            return QString();
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }

private:
    QStringList contexts_;
};

} // namespace qf_test

#endif

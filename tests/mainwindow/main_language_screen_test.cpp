// The composer in the system layer's language on a real X server (ctest runs the program under
// xvfb-run once per language): the main window (asked for 1024 x 768), its driver settings and
// the print monitor are grabbed, and no text of their widget trees is an English source text of the
// composer (found by Qt's lupdate) that the language's catalogue does not keep as it is; the
// window shows its texts whole.
// Elsewhere, or in a locale without a catalogue, it skips.
#include "mainwindow/main_fixture.h"

#include "composer/forms/cut_texts.h"

#include "dialogs/config.h"
#include "mainwindow/translation_setup.h"
#include "sources/printmonitor.h"
#include "system/os_class.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <string>

namespace {

bool on_x_server()
{
    qf_test::forms_app();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The messages of a catalogue file: source text -> translation, an unfinished one as empty.
std::map<QString, QString> catalogue_messages(const QString &path)
{
    std::map<QString, QString> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            const QString translation = xml.readElementText();
            messages[source] = finished ? translation : QString();
        }
    }
    return messages;
}

// Every source text of the composer's sources and forms, as Qt's lupdate finds them, but those
// the language's catalogue keeps as they are (names, units, numbers).
std::set<QString> english_sources(const QString &language)
{
    std::set<QString> english;
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("sources.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(QF_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(QF_SOURCE_ROOT "/composer"), QStringLiteral("-ts"), ts});
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0)
        return english;
    const std::map<QString, QString> kept = catalogue_messages(
        QStringLiteral(QF_SOURCE_ROOT "/composer/forms/translations/preview_%1.ts").arg(language));
    for (const auto &m : catalogue_messages(ts)) {
        const auto k = kept.find(m.first);
        if (k == kept.end() || k->second != m.first)
            english.insert(m.first);
    }
    return english;
}

// Every text the user may read in the tree under top: window and dock titles, tool tips,
// labels, buttons, group boxes, menus and their actions, combo box entries (but the printer's
// own labels), tabs and tree items. One line per text left in English, "object: text".
std::string english_texts(QWidget *top, const std::set<QString> &english)
{
    std::string found;
    auto check = [&](const QObject *o, const QString &text) {
        if (english.count(text))
            found += o->objectName().toStdString() + ": " + text.toStdString() + "\n";
    };
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *w : widgets) {
        if (w->isWindow() || qobject_cast<QDockWidget *>(w))
            check(w, w->windowTitle());
        check(w, w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            check(w, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            check(w, button->text());
        if (auto *box = qobject_cast<QGroupBox *>(w))
            check(w, box->title());
        if (auto *menu = qobject_cast<QMenu *>(w))
            check(w, menu->title());
        // The entries of a combo box bound to a preference item are the printer's own labels.
        auto *combo = qobject_cast<QComboBox *>(w);
        if (combo && !combo->property("qfi").isValid() && !combo->property("Tag").isValid())
            for (int i = 0; i < combo->count(); i++)
                check(w, combo->itemText(i));
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); i++)
                check(w, tabs->tabText(i));
        if (auto *tree = qobject_cast<QTreeWidget *>(w))
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                check(w, (*it)->text(0));
    }
    for (const QAction *a : top->findChildren<QAction *>()) {
        check(a, a->text());
        check(a, a->toolTip());
    }
    return found;
}

// Shows the window, grabs it into the test's pictures and hides it again.
void grab(QWidget *window, const QString &name)
{
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
    const QString dir = QStringLiteral(QF_BUILD_DIR "/Testing/language-screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    std::printf("kept %s\n", path.toLocal8Bit().constData());
}

class main_language_screen : public qf_test::main_test {};

TEST_F(main_language_screen, the_window_its_settings_and_the_print_monitor_show_no_english_text)
{
    if (!on_x_server())
        GTEST_SKIP() << "runs under xvfb-run (ctest mainwindow.language_on_screen.*)";
    // The language of the system layer, as the composer's start-up takes it.
    const QString language = QString::fromLatin1(g_os->get_language());
    if (!QFile::exists(QStringLiteral(":/int/preview_%1.qm").arg(language)))
        GTEST_SKIP() << "no catalogue for " << language.toStdString();
    const std::set<QString> english = english_sources(language);
    ASSERT_FALSE(english.empty());
    // The composer's own start-up step: its catalogue and Qt's.
    ASSERT_EQ(2, install_composer_translations(*QCoreApplication::instance(), language));

    Main &m = window_on_file_printer();
    ASSERT_EQ(0, m.initMainClass());
    m.mainWindow().resize(1024, 768);
    grab(&m.mainWindow(), language + QStringLiteral("-MainWindow"));
    EXPECT_EQ("", english_texts(&m.mainWindow(), english));
    EXPECT_EQ("", qf_test::cut_texts(&m.mainWindow()));

    config *settings = m.settingsDialog();
    ASSERT_NE(nullptr, settings);
    QTreeWidget *tree = settings->tree();
    ASSERT_NE(nullptr, tree);
    // Each category alone, opened at the top of the panel.
    for (int n = 0; n < tree->topLevelItemCount(); n++) {
        tree->collapseAll();
        tree->expandItem(tree->topLevelItem(n));
        tree->scrollToItem(tree->topLevelItem(n), QAbstractItemView::PositionAtTop);
        QTest::qWait(20);
        const QString path =
            QStringLiteral(QF_BUILD_DIR "/Testing/language-screens/%1-settings-%2.png")
                .arg(language)
                .arg(n);
        EXPECT_TRUE(m.form().dockWidget_Settings->grab().save(path)) << path.toStdString();
    }
    EXPECT_EQ("", english_texts(settings, english));

    printmonitor monitor(&m.mainWindow(), false, QStringLiteral("job"), 2, QString(), QString(),
                         QStringLiteral("files-q"), QString(), nullptr, nullptr);
    grab(&monitor, language + QStringLiteral("-printmonitor"));
    EXPECT_EQ("", english_texts(&monitor, english));
    monitor.hide();
}

} // namespace

// Tests of the controller's window: its menus and widgets as the start leaves them, the page
// range field, the about box and the manual on F1 and F2, and the discard warning.
#include "mainwindow/main_fixture.h"
#include "composer/qt_message_log.h"
#include "editor/editor_units.h"
#include "editor/page.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QValidator>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

using qf_test::main_test;

// "text|shortcut|checkable|checked|enabled" of every entry of the window's menus, a submenu's
// entries after its own line, indented.
std::vector<std::string> menu_dump(QMenuBar *bar)
{
    std::vector<std::string> lines;
    std::function<void(QMenu *, const std::string &)> walk = [&](QMenu *menu,
                                                                 const std::string &indent) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            lines.push_back(indent + a->text().toStdString() + "|" +
                            a->shortcut().toString(QKeySequence::PortableText).toStdString() + "|" +
                            (a->isCheckable() ? "checkable" : "-") + "|" +
                            (a->isChecked() ? "checked" : "-") + "|" +
                            (a->isEnabled() ? "enabled" : "disabled"));
            if (a->menu())
                walk(a->menu(), indent + "  ");
        }
    };
    for (QAction *top : bar->actions()) {
        lines.push_back("[" + top->text().toStdString() + "]");
        walk(top->menu(), "  ");
    }
    return lines;
}

// "name|class|visible|enabled|text|checkable" of a named widget of the window.
std::string widget_line(QWidget *window, const char *name)
{
    auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
    if (!w)
        return std::string(name) + "|missing";
    std::string text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text().toStdString();
    else if (auto *l = qobject_cast<QLabel *>(w))
        text = l->text().toStdString();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        text = e->text().toStdString();
    else if (auto *c = qobject_cast<QComboBox *>(w)) {
        for (int n = 0; n < c->count(); n++)
            text += (n ? "," : "") + c->itemText(n).toStdString();
        text += " @" + std::to_string(c->currentIndex());
    }
    auto *b = qobject_cast<QAbstractButton *>(w);
    return std::string(name) + "|" + w->metaObject()->className() + "|" +
           (w->isHidden() ? "hidden" : "shown") + "|" + (w->isEnabled() ? "enabled" : "disabled") +
           "|" + text + "|" + (b && b->isCheckable() ? (b->isChecked() ? "checked" : "checkable") : "-");
}

TEST_F(main_test, TheWindowStartsWithItsMenusAndHiddenFrames)
{
    qf_test::qt_message_log log;
    Main &m = make_main();
    // Every slot named after a widget of the forms finds it.
    EXPECT_EQ("", log.starting_with("QMetaObject::connectSlotsByName"));
    const std::vector<std::string> menus = {
        "[Settings]",
        "  Measurement units||-|-|enabled",
        "    cm||checkable|checked|enabled",
        "    inch||checkable|-|enabled",
        "  Set screen ICC profile||-|-|enabled",
        "[&Edit]",
        "  Undo|Ctrl+Z|-|-|enabled",
        "  Layout &Wizard|Ctrl+W|-|-|enabled",
        "  Relayout &1up|Ctrl+1|-|-|disabled",
        "  Relayout &2up|Ctrl+2|-|-|disabled",
        "  Relayout &4up|Ctrl+4|-|-|disabled",
        "[&View]",
        "  Show/Hide &Rulers|Ctrl+S|checkable|checked|enabled",
        "  &Zoom in|Ctrl++|-|-|enabled",
        "  Zoom &out|Ctrl+-|-|-|enabled",
        "  Rotate|Ctrl+R|-|-|enabled",
        "  White &background|Ctrl+B|checkable|checked|enabled",
        "[&Help]",
        "  &About|F1|-|-|enabled",
        "  &Help|F2|-|-|enabled",
    };
    EXPECT_EQ(menus, menu_dump(m.mainWindow().menuBar()));

    const std::vector<std::pair<const char *, std::string>> widgets = {
        {"label_Systeminfo", "QLabel|hidden|enabled"},
        {"frame_printersettings", "QFrame|hidden|enabled||-"},
        {"frame_objinfo", "QFrame|hidden|enabled||-"},
        {"label_pixel_info", "QLabel|hidden|enabled"},
        {"label_color_info", "QLabel|hidden|enabled"},
        {"statusbar", "QStatusBar|hidden|enabled||-"},
        {"but_preview", "QToolButton|shown|disabled|Softproof|checkable"},
        {"button_addFiles", "QPushButton|shown|disabled"},
        {"checkPrintRange", "QCheckBox|shown|enabled|Ranges:|checkable"},
        {"edit_printrange", "QLineEdit|shown|disabled|1-|-"},
        {"comboPages", "QComboBox|shown|enabled|All Pages,Odd Pages Only,Even Pages Only @0|-"},
    };
    for (auto &w : widgets) {
        std::string line = widget_line(&m.mainWindow(), w.first);
        EXPECT_EQ(0u, line.find(std::string(w.first) + "|" + w.second)) << line;
    }
    EXPECT_FALSE(m.form().checkPrintRange->isChecked());
    EXPECT_EQ(unit_factor_cm, unitFactor);
    EXPECT_TRUE(m.mainWindow().isVisible());
    // The undo and paste actions wait for something to undo and to paste.
    EXPECT_FALSE(m.form().actionUndo->isEnabled());
    EXPECT_FALSE(m.form().actionPaste->isEnabled());
    // The source strip as the composer shows it.
    QListView *list = m.form().thumbListView;
    EXPECT_EQ(QListView::IconMode, list->viewMode());
    EXPECT_EQ(QSize(135, 120), list->iconSize());
    EXPECT_EQ(QSize(160, 150), list->gridSize());
    EXPECT_EQ(10, list->spacing());
    EXPECT_EQ(Qt::NoFocus, list->focusPolicy());
}

TEST_F(main_test, ThePageRangeFieldTakesPagesRangesAndListsOnly)
{
    Main &m = make_main();
    QLineEdit *edit = m.form().edit_printrange;
    const QValidator *v = edit->validator();
    ASSERT_NE(nullptr, v);
    struct row {
        const char *text;
        bool accepted;
    } rows[] = {
        {"1", true},        {"12", true},        {"3-7", true},       {"1,3", true},
        {"1, 3", true},     {"1,3-5, 8", true},  {"2-4,6-9", true},   {"0-0", true},
        {"1,,3", false},    {"1 ,3", false},     {"1,  3", false},    {"a", false},
        {"1-2-3", false},   {"-3", false},       {"3-", false},       {"1;3", false},
    };
    for (const row &r : rows) {
        QString text = QString::fromLatin1(r.text);
        int pos = 0;
        EXPECT_EQ(r.accepted, v->validate(text, pos) == QValidator::Acceptable) << r.text;
    }

    // Left empty, the field becomes "1" when the focus leaves it; a text stays as it is.
    struct focus_row {
        const char *before;
        const char *after;
    } focus_rows[] = {{"", "1"}, {"2-5", "2-5"}};
    for (const focus_row &r : focus_rows) {
        edit->setText(QString::fromLatin1(r.before));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
        EXPECT_EQ(r.after, edit->text().toStdString());
    }
    // Other events leave an empty field empty.
    edit->setText(QString());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(edit, &in);
    EXPECT_EQ("", edit->text().toStdString());
}

TEST_F(main_test, F1ShowsTheAboutBoxAndF2OpensTheManualAtTheComposersPage)
{
    // The help browser stand-in records its arguments, one line a start.
    const std::string browser = env_->path("bin/recording-browser");
    const std::string record = env_->path("browser.txt");
    ASSERT_TRUE(qf_test::write_file(browser, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                                 record + "'\necho end >> '" + record + "'\n"));
    ASSERT_EQ(0, chmod(browser.c_str(), 0755));
    ASSERT_EQ(0, g_os->set_help_browser(browser.c_str()));

    Main &m = make_main();
    QWidget *window = &m.mainWindow();
    QApplication::setActiveWindow(window);
    QString title, text;
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ("Quillforge Job Composer", title.toStdString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<b>Quillforge Composer</b><br>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<h3>Preview and relayout your print job</h3>")));

    auto wait_for_starts = [&](int starts) {
        std::string got;
        for (int n = 0; n < 500; n++) {
            got = qf_test::read_file(record);
            size_t ends = 0;
            for (size_t at = got.find("end\n"); at != std::string::npos; at = got.find("end\n", at + 1))
                ends++;
            if ((int)ends >= starts)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    };
    // Without a print job: topic 26, page 66 of the English manual; with one: topic 25.
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_F2);
    EXPECT_EQ("./Quillforge_Manual.pdf?page=66#page=66\nend\n", wait_for_starts(1)) << env_->log();
    m.composed().havePrintJob = true;
    QTest::keyClick(window, Qt::Key_F2);
    EXPECT_EQ("./Quillforge_Manual.pdf?page=66#page=66\nend\n"
              "./Quillforge_Manual.pdf?page=84#page=84\nend\n",
              wait_for_starts(2));
}

TEST_F(main_test, ClosingAsksOnlyAfterTheDocumentChanged)
{
    Main &m = make_main();
    document &doc = m.composed();
    doc.pages.append(new page());
    m.pushUndoCurrent(doc);
    // The window's close button inside the event loop: the code the loop ends with, or 5 when
    // the window stayed (the test then ends the loop).
    int boxes = 0;
    auto close_window = [&](bool asked, QMessageBox::StandardButton answer) {
        if (asked)
            qf_test::answer_next_modal([&, answer](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                ASSERT_NE(nullptr, box);
                boxes++;
                EXPECT_EQ("Quillforge Composer", box->windowTitle().toStdString());
                EXPECT_EQ("<b>Warning:</b><br/>You have applied changes to the output document. "
                          "Exit without printing and discard changes?",
                          box->text().toStdString());
                box->button(answer)->click();
            });
        QTimer::singleShot(0, [&]() {
            m.mainWindow().close();
            // The close button never closes the window itself.
            EXPECT_TRUE(m.mainWindow().isVisible());
            // An event loop started now ends at once (-1) when the application was told to
            // end; else the window stayed.
            QEventLoop probe;
            QTimer::singleShot(0, &probe, [&probe]() { probe.exit(7); });
            if (probe.exec() == 7)
                QCoreApplication::exit(5);
        });
        return QApplication::exec();
    };
    // One snapshot: no question, the loop ends with 1.
    EXPECT_EQ(1, close_window(false, QMessageBox::Cancel));
    EXPECT_EQ(0, boxes);
    // After a change the user is asked; Cancel keeps the window, OK ends the loop with 1.
    m.pushUndoCurrent(doc);
    EXPECT_EQ(5, close_window(true, QMessageBox::Cancel));
    EXPECT_EQ(1, boxes);
    EXPECT_EQ(1, close_window(true, QMessageBox::Ok));
    EXPECT_EQ(2, boxes);

    // The last window closed ends the loop with 0 after a print, else with 1.
    for (bool printed : {false, true}) {
        jobPrinted = printed;
        QTimer::singleShot(0, &m, &Main::lastWinClosed);
        EXPECT_EQ(printed ? 0 : 1, QApplication::exec());
    }
    jobPrinted = false;
}

} // namespace

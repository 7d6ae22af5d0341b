// The forms on a real X server (the test program runs under xvfb-run for these): every form
// shown and grabbed, the pictures kept with the test log, pixel probes of the sunken panel
// edges, the settings column's width and the soft-proof button's two icons, and in each
// language every translated shortcut typed on the keyboard and the main window's texts shown
// whole. Elsewhere these tests skip.
#include "composer/forms/cut_texts.h"
#include "composer/forms/forms_app.h"
#include "mainwindow/myMainWindow.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <cstdio>
#include <cstdlib>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace {

bool on_x_server()
{
    qf_test::forms_app();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define NEED_X_SERVER()                                                                  \
    if (!on_x_server())                                                                  \
    GTEST_SKIP() << "runs under xvfb-run (ctest composer.forms_on_screen)"

QString kept_picture(const QString &name)
{
    const QString dir = QStringLiteral(QF_BUILD_DIR "/Testing/forms-screens");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

TEST(forms_screen, every_form_shows_and_is_grabbed)
{
    NEED_X_SERVER();
    for (const auto &form : qf_test::all_forms()) {
        auto host = form.build(QString());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get())) << form.name;
        const QImage picture = host->grab().toImage();
        ASSERT_FALSE(picture.isNull()) << form.name;
        EXPECT_EQ(host->size() * host->devicePixelRatioF(), picture.size()) << form.name;
        const QString path = kept_picture(QString::fromStdString(form.name));
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        std::printf("kept %s\n", path.toLocal8Bit().constData());
        host->hide();
    }
}

// The main window laid out and shown on the X server.
struct shown_window {
    QApplication &app = qf_test::forms_app();
    myMainWindow window;
    Ui_MainWindow ui;
    explicit shown_window(int width = 1542)
    {
        ui.setupUi(&window);
        window.resize(width, 891);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage picture() { return window.grab().toImage(); }
};

TEST(forms_screen, sunken_panels_draw_their_dark_and_light_edges_where_the_layout_puts_them)
{
    NEED_X_SERVER();
    shown_window w;
    const QImage picture = w.picture();
    picture.save(kept_picture(QStringLiteral("MainWindow-panels")));
    for (QFrame *panel : {w.ui.verticalFrame, w.ui.frame_printsettings, w.ui.frameSourcepages}) {
        ASSERT_EQ(QFrame::Panel, panel->frameShape());
        ASSERT_EQ(QFrame::Sunken, panel->frameShadow());
        const QRect r(panel->mapTo(&w.window, QPoint(0, 0)), panel->size());
        const int y = r.center().y();
        const QColor dark = panel->palette().color(QPalette::Dark);
        const QColor light = panel->palette().color(QPalette::Light);
        const std::string name = panel->objectName().toStdString();
        EXPECT_EQ(dark.rgb(), picture.pixelColor(r.left(), y).rgb()) << name;
        EXPECT_EQ(dark.rgb(), picture.pixelColor(r.center().x(), r.top()).rgb()) << name;
        EXPECT_EQ(light.rgb(), picture.pixelColor(r.right(), y).rgb()) << name;
        EXPECT_EQ(light.rgb(), picture.pixelColor(r.center().x(), r.bottom()).rgb()) << name;
        // One pixel outside the panel the edge colours stop.
        EXPECT_NE(dark.rgb(), picture.pixelColor(r.left() - 1, y).rgb()) << name;
    }
}

TEST(forms_screen, the_settings_column_is_305_pixels_from_edge_to_edge)
{
    NEED_X_SERVER();
    for (int width : {700, 1000, 1542}) {
        shown_window w(width);
        const QImage picture = w.picture();
        const QRect r(w.ui.verticalFrame->mapTo(&w.window, QPoint(0, 0)),
                      w.ui.verticalFrame->size());
        EXPECT_EQ(305, r.width()) << "window width " << width;
        const QColor dark = w.ui.verticalFrame->palette().color(QPalette::Dark);
        const QColor light = w.ui.verticalFrame->palette().color(QPalette::Light);
        const int y = r.center().y();
        EXPECT_EQ(dark.rgb(), picture.pixelColor(r.left(), y).rgb()) << width;
        EXPECT_EQ(light.rgb(), picture.pixelColor(r.left() + 304, y).rgb()) << width;
    }
}

// Pixels of exactly this colour in a picture.
int count_colour(const QImage &picture, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    return n;
}

TEST(forms_screen, the_soft_proof_button_shows_its_on_and_off_icons_once_checkable)
{
    NEED_X_SERVER();
    shown_window w;
    QToolButton *button = w.ui.but_preview;
    button->setEnabled(true);
    button->setCheckable(true);
    const QRgb on = QImage(QStringLiteral(":/img/softproof.png")).pixel(12, 12);
    const QRgb off = QImage(QStringLiteral(":/img/softproof-off.png")).pixel(12, 12);
    ASSERT_NE(on, off);
    // The icon above the text: the text's own pixels may take any colour.
    const int icon_rows = button->iconSize().height() + 3;
    button->setChecked(false);
    QImage unchecked = button->grab().toImage();
    unchecked.save(kept_picture(QStringLiteral("softproof-off")));
    unchecked = unchecked.copy(0, 0, unchecked.width(), icon_rows);
    EXPECT_GT(count_colour(unchecked, off), 20);
    EXPECT_EQ(0, count_colour(unchecked, on));
    button->setChecked(true);
    QImage checked = button->grab().toImage();
    checked.save(kept_picture(QStringLiteral("softproof-on")));
    checked = checked.copy(0, 0, checked.width(), icon_rows);
    EXPECT_GT(count_colour(checked, on), 20);
    EXPECT_EQ(0, count_colour(checked, off));
}

// The catalogue of a language ("" for English) and Qt's own installed while it lives.
struct installed_language {
    QTranslator ours, qts;
    bool loaded = true;
    explicit installed_language(const QString &language)
    {
        if (language.isEmpty())
            return;
        loaded = ours.load(QStringLiteral(":/int/preview_") + language) &&
                 qts.load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath));
        QCoreApplication::installTranslator(&ours);
        QCoreApplication::installTranslator(&qts);
    }
    ~installed_language()
    {
        QCoreApplication::removeTranslator(&qts);
        QCoreApplication::removeTranslator(&ours);
    }
};

// The main window in each language at its narrowest shows every text whole.
class forms_screen_texts : public ::testing::TestWithParam<const char *> {};

TEST_P(forms_screen_texts, the_main_window_shows_its_texts_whole_in_the_language)
{
    NEED_X_SERVER();
    installed_language language(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(language.loaded);
    shown_window w(1024);
    // As the window starts: the soft-proof button enabled and checkable, the object and pixel
    // information and the measure box hidden until there is something to show.
    w.ui.but_preview->setEnabled(true);
    w.ui.but_preview->setCheckable(true);
    for (QWidget *hidden : {(QWidget *)w.ui.label_color_info, (QWidget *)w.ui.label_pixel_info,
                            (QWidget *)w.ui.label_Systeminfo, (QWidget *)w.ui.frame_objinfo,
                            (QWidget *)w.ui.measureBox})
        hidden->hide();
    w.window.resize(w.window.minimumSizeHint().width(), 768);
    QApplication::processEvents();
    w.picture().save(kept_picture(QStringLiteral("MainWindow-narrowest-") +
                                  QString::fromLatin1(*GetParam() ? GetParam() : "en")));
    EXPECT_EQ("", qf_test::cut_texts(&w.window));
}

INSTANTIATE_TEST_SUITE_P(forms, forms_screen_texts, ::testing::Values("", "de", "fr", "es"),
                         [](const auto &info) {
                             return std::string(*info.param ? info.param : "en");
                         });

// Typing each shortcut of the main window with a catalogue and Qt's own of its language
// installed triggers its action.
class forms_screen_keys : public ::testing::TestWithParam<const char *> {};

TEST_P(forms_screen_keys, every_shortcut_triggers_its_action_in_the_language)
{
    NEED_X_SERVER();
    installed_language language(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(language.loaded);
    {
        shown_window w;
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        // With the focus in no text field, "+" and "-" are shortcuts, not typing.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        const std::pair<QAction *, const char *> keys[] = {
            {w.ui.actionRotate, "Ctrl+R"}, {w.ui.actionDown, "Ctrl+Down"},
            {w.ui.actionUp, "Ctrl+Up"},    {w.ui.actionFit, "Ctrl+F"},
            {w.ui.actionZoomIn, "+"},      {w.ui.actionZoomOut, "-"},
            {w.ui.actionDelete, "Del"},    {w.ui.actionCenter, "Ctrl+Shift+C"},
            {w.ui.actionPrint, "Ctrl+P"},  {w.ui.actionCopy, "Ctrl+C"},
            {w.ui.actionPaste, "Ctrl+V"}};
        // Actions the form places nowhere take keys once the window carries them.
        for (const auto &k : keys)
            if (k.first->associatedWidgets().isEmpty())
                w.window.addAction(k.first);
        for (const auto &k : keys) {
            // Hidden or disabled actions take no keys: the window shows them when it needs them.
            k.first->setVisible(true);
            k.first->setEnabled(true);
            QSignalSpy triggered(k.first, &QAction::triggered);
            QTest::keySequence(&w.window, QKeySequence(QString::fromLatin1(k.second)));
            EXPECT_EQ(1, triggered.count())
                << k.second << " (" << k.first->shortcut().toString().toStdString() << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(forms, forms_screen_keys, ::testing::Values("", "de", "fr", "es"),
                         [](const auto &info) {
                             return std::string(*info.param ? info.param : "en");
                         });

} // namespace

// The settings dialog form as built by its generated code against the table written from its
// description (every named widget, both ways), its focus chain, its state after a second
// translation pass, and the source texts that Qt's lupdate extracts from the form and sources.
#include "composer/forms/form_table.h"
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "ui_config.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMetaEnum>
#include <QProcess>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// Members are built in declaration order, so `app` has to stay first: Qt needs a QApplication
// before any QWidget is constructed, and `dialog` is one. Each test makes its own instance, so a
// text changed in one test never reaches the next.
struct built_form {
    QApplication &app = qf_test::forms_app();
    QDialog dialog;
    Ui_config ui;
    built_form()
    {
        // Runs ahead of setupUi so that the resources are in place while the form is being built.
        // setting() later reads pictures under :/img for its icon comparison, and a picture that
        // fails to load there counts as no match.
        qf_config_init_resources();
        ui.setupUi(&dialog);
    }
};

// Writes at most ten significant digits without trailing zeros, so 2.50 becomes "2.5" and 100
// becomes "100". Integers pass through double unharmed; even Qt's default maximum size, 16777215,
// has only eight digits and avoids exponent notation.
std::string num(double v) { return QString::number(v, 'g', 10).toStdString(); }

// Climbs to the nearest ancestor that has a name of its own. Names starting with "qt_" belong to
// Qt's helper widgets: the content of a scroll area is really a child of its viewport,
// "qt_scrollarea_viewport", and skipping that yields the scroll area itself. With no named
// ancestor the result is "-".
std::string named_parent(const QObject *o)
{
    for (QObject *p = o->parent(); p; p = p->parent())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName().toStdString();
    return "-";
}

// One setting of a widget as the table writes it; "(none)" when the widget has no such setting.
std::string setting(QWidget *w, const std::string &key)
{
    // A cast gives null when the widget is of another class, and the branches below use that to
    // choose between a value and "(none)". The classes overlap: QLabel, QScrollArea and
    // QTreeWidget all derive from QFrame, so the frame keys answer for them too.
    auto *label = qobject_cast<QLabel *>(w);
    auto *button = qobject_cast<QAbstractButton *>(w);
    auto *spin = qobject_cast<QDoubleSpinBox *>(w);
    auto *slider = qobject_cast<QSlider *>(w);
    auto *combo = qobject_cast<QComboBox *>(w);
    auto *frame = qobject_cast<QFrame *>(w);
    auto *tree = qobject_cast<QTreeWidget *>(w);
    if (key == "text")
        return label ? label->text().toStdString() : button ? button->text().toStdString() : "(none)";
    if (key == "tooltip")
        return w->toolTip().toStdString();
    // This is the effective font, including what the widget inherits from its parents. A font
    // sized in pixels would give -1.
    if (key == "pt")
        return num(w->font().pointSize());
    if (key == "minw")
        return num(w->minimumWidth());
    if (key == "minh")
        return num(w->minimumHeight());
    // A widget without a limit reports Qt's default maximum, 16777215, not "(none)".
    if (key == "maxw")
        return num(w->maximumWidth());
    if (key == "maxh")
        return num(w->maximumHeight());
    if (key == "size")
        return num(w->width()) + "x" + num(w->height());
    // Also "0" when the widget itself is enabled but an ancestor is disabled.
    if (key == "enabled")
        return w->isEnabled() ? "1" : "0";
    // The tests never show the dialog, so isVisible() would be false for every widget. isVisibleTo
    // asks whether the widget would appear once its window does, which is "0" only when it or a
    // container between them is hidden.
    if (key == "visible")
        return w->isVisibleTo(w->window()) ? "1" : "0";
    // Both ends go into one string, so a slider from 0 to 100 reads "0..100".
    if (key == "range")
        return spin     ? num(spin->minimum()) + ".." + num(spin->maximum())
               : slider ? num(slider->minimum()) + ".." + num(slider->maximum())
                        : "(none)";
    if (key == "value")
        return spin ? num(spin->value()) : slider ? num(slider->value()) : "(none)";
    if (key == "decimals")
        return spin ? num(spin->decimals()) : "(none)";
    if (key == "step")
        return spin ? num(spin->singleStep()) : "(none)";
    if (key == "count")
        return combo ? num(combo->count()) : "(none)";
    if (key == "editable")
        return combo ? (combo->isEditable() ? "1" : "0") : "(none)";
    if (key == "checked")
        return button ? (button->isChecked() ? "1" : "0") : "(none)";
    if (key == "iconsize")
        return button ? num(button->iconSize().width()) + "x" + num(button->iconSize().height())
                      : "(none)";
    // Three answers need telling apart: "(none)" for a widget that is no button, "none" for a
    // button without an icon, and "unknown" for an icon that equals none of the four pictures.
    if (key == "icon") {
        if (!button)
            return "(none)";
        if (button->icon().isNull())
            return "none";
        // The icon's picture compared with the resource it names.
        for (const char *ink : {"black", "yellow", "magenta", "cyan"}) {
            const QString path = QStringLiteral(":/img/%1.png").arg(QLatin1String(ink));
            const QImage file(path);
            // The icon is asked for its pixmap at the picture's own size, so no scaling alters the
            // pixels. Both sides are converted to ARGB32 because images that differ in pixel
            // format would otherwise not compare reliably. Without further arguments pixmap() uses
            // mode Normal and state Off, hence the prefix of the result.
            if (!file.isNull() && button->icon().pixmap(file.size()).toImage().convertToFormat(
                                      QImage::Format_ARGB32) ==
                                      file.convertToFormat(QImage::Format_ARGB32))
                return "Normal/Off " + path.toStdString();
        }
        return "unknown";
    }
    if (key == "align")
        return label ? std::string(label->alignment() & Qt::AlignHCenter ? "HCenter+VCenter" : "other")
                     : "(none)";
    if (key == "wordwrap")
        return label ? (label->wordWrap() ? "1" : "0") : "(none)";
    if (key == "shape")
        return frame ? QMetaEnum::fromType<QFrame::Shape>().valueToKey(frame->frameShape()) : "(none)";
    if (key == "shadow")
        return frame ? QMetaEnum::fromType<QFrame::Shadow>().valueToKey(frame->frameShadow())
                     : "(none)";
    if (key == "linewidth")
        return frame ? num(frame->lineWidth()) : "(none)";
    if (key == "indent")
        return label ? num(label->indent()) : "(none)";
    // Widgets that are not a QScrollArea fall through to the last line and get "(none)". That
    // includes the tree, which shares only the abstract base class with QScrollArea.
    if (key == "resizable")
        if (auto *area = qobject_cast<QScrollArea *>(w))
            return area->widgetResizable() ? "1" : "0";
    if (key == "contents")
        if (auto *area = qobject_cast<QScrollArea *>(w))
            return area->widget() ? area->widget()->objectName().toStdString() : "-";
    if (tree) {
        if (key == "vscroll")
            return QMetaEnum::fromType<Qt::ScrollBarPolicy>().valueToKey(
                tree->verticalScrollBarPolicy());
        if (key == "columns")
            return num(tree->columnCount());
        if (key == "header")
            return tree->headerItem()->text(0).toStdString();
        // The sense is inverted: Qt reports hidden, the table writes visible.
        if (key == "headervisible")
            return tree->isHeaderHidden() ? "0" : "1";
        if (key == "minsection")
            return num(tree->header()->minimumSectionSize());
    }
    // A key that no branch knows also ends here, so a misspelt key in the table shows up as a
    // mismatch unless the row itself expects "(none)".
    return "(none)";
}

TEST(config_form, every_named_widget_equals_its_table_row_both_ways)
{
    built_form form;
    std::string error;
    const auto table = qf_test::read_form_table(
        std::string(QF_TEST_SOURCE_DIR) + "/composer/dialogs/tables/config_form.txt", &error);
    // Stops the test at once, since a table that could not be read would make the comparisons
    // below meaningless.
    ASSERT_EQ("", error);
    // Differences are gathered and reported together at the end, so a single run lists every
    // deviating widget and setting instead of only the first.
    std::vector<std::string> faults;
    // Names from the table, kept for the reverse pass that looks for widgets without a row. A name
    // is entered even when its widget was not built.
    QSet<QString> listed;
    for (const auto &row : table) {
        const QString name = QString::fromStdString(row.name);
        listed.insert(name);
        auto *w = form.dialog.findChild<QWidget *>(name);
        const std::string where = "line " + std::to_string(row.line) + " " + row.name + ": ";
        if (!w) {
            faults.push_back(where + "not built");
            continue;
        }
        // className() gives the exact runtime class, so a subclass of the class in the table
        // counts as a fault.
        if (row.cls != w->metaObject()->className())
            faults.push_back(where + "class " + w->metaObject()->className());
        if (row.placed != named_parent(w))
            faults.push_back(where + "in " + named_parent(w));
        // Values are compared as text, so the table must use the spelling that setting() produces:
        // "0.50" would not match a built "0.5".
        for (const auto &p : row.props) {
            const std::string built = setting(w, p.first);
            if (built != p.second)
                faults.push_back(where + p.first + " expected \"" + p.second + "\", built \"" +
                                 built + "\"");
        }
    }
    // The other direction: every named widget must have a row. Unnamed widgets and those starting
    // with "qt_" are left out, as Qt creates such helpers inside combo boxes, scroll areas and the
    // like.
    for (QWidget *w : form.dialog.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || listed.contains(name))
            continue;
        faults.push_back("built but not in the table: " + name.toStdString() + " | " +
                         w->metaObject()->className());
    }
    std::string text;
    for (const auto &f : faults)
        text += f + "\n";
    EXPECT_TRUE(faults.empty()) << text;
    // The names other parts of the composer own are not in this form.
    for (const char *name : {"labelFeed", "labelTray", "brightCyanPane", "checkPreview",
                             "comboPagesize", "comboFeed", "comboTray", "comboDuplex",
                             "spinCopies", "checkMirror", "checkCollate"})
        EXPECT_EQ(nullptr, form.dialog.findChild<QObject *>(QLatin1String(name))) << name;
    // The dialog itself.
    EXPECT_EQ("config", form.dialog.objectName().toStdString());
    EXPECT_EQ(QSize(973, 1426), form.dialog.size());
    EXPECT_EQ(QLocale(QLocale::English, QLocale::UnitedStates), form.dialog.locale());
    EXPECT_EQ(QLocale(QLocale::English, QLocale::UnitedStates), form.ui.comboRollWidth->locale());
    EXPECT_EQ(10, form.dialog.font().pointSize());
    EXPECT_EQ("Dialog", form.dialog.windowTitle().toStdString());
}

TEST(config_form, focus_follows_the_chain_of_the_form)
{
    built_form form;
    // The expected order, 92 names once the loops below have run: 21 here, 21 options, 4 sliders
    // and checks, 12 checkMb, 2 screen combos, 12 per-ink screen controls, 2 buttons, 12 checkDTF
    // and 6 at the end.
    std::vector<std::string> chain = {
        "comboQuality",   "comboMediatype", "treeWidget",      "comboDithering",
        "comboCartridge", "scrollBrightness", "scrollContrast", "scrollIntensity",
        "comboIntent",    "comboColormode", "scrollReflight",  "scrollGamut",
        "scrollShadows",  "scrollInklimitK", "scrollInklimitC", "scrollInklimitM",
        "scrollInklimitY", "scrollUCR",     "scrollTAC",       "scrollBrightC",
        "scrollBorderless"};
    // The upper bound is inclusive, giving comboOpt0 to comboOpt20; the checkMb and checkDTF loops
    // stop at 11.
    for (int n = 0; n <= 20; n++)
        chain.push_back("comboOpt" + std::to_string(n));
    for (const char *n : {"scrollGreytoneB", "scrollGreytoneA", "checkScreenMode",
                          "scrollScreenSaturation"})
        chain.push_back(n);
    for (int n = 0; n < 12; n++)
        chain.push_back("checkMb" + std::to_string(n));
    chain.push_back("comboScreenHalftone");
    chain.push_back("comboScreenShape");
    // The ink is the outer loop, so focus passes through all three controls of one ink before the
    // next: checkSK, spinLPIK, spinAngleK, then checkSC and so on.
    for (const char *k : {"K", "C", "M", "Y"})
        for (const char *kind : {"checkS", "spinLPI", "spinAngle"})
            chain.push_back(std::string(kind) + k);
    chain.push_back("but_TesterPage");
    chain.push_back("but_Adjust_DotGain");
    for (int n = 0; n < 12; n++)
        chain.push_back("checkDTF" + std::to_string(n));
    for (const char *n : {"scrollAdjustK", "scrollAdjustC", "scrollAdjustM", "scrollAdjustY",
                          "comboCMYKspace", "comboColorspace"})
        chain.push_back(n);
    // Walk the focus chain from the first widget, keeping the named focusable widgets.
    QWidget *first = form.dialog.findChild<QWidget *>(QStringLiteral("comboQuality"));
    // The walk below dereferences this pointer, so a missing widget has to end the test here.
    ASSERT_NE(nullptr, first);
    std::vector<std::string> built;
    QWidget *w = first;
    // The focus chain is a ring, so the walk ends on returning to the first widget; testing at the
    // bottom lets that widget be recorded before it is compared with itself. The limit of 400
    // names ends the walk should the ring not lead back.
    do {
        // The chain holds all widgets of the window, labels and containers included. Only those
        // that can take focus and have a name of their own are compared.
        if (w->focusPolicy() != Qt::NoFocus && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            built.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w && w != first && built.size() < 400);
    // Guards the next statement, whose end iterator would otherwise lie beyond the vector.
    ASSERT_GE(built.size(), chain.size());
    // Only the beginning of the walk is compared. Focusable widgets that come after the last
    // expected name do not fail the test.
    std::vector<std::string> head(built.begin(), built.begin() + chain.size());
    EXPECT_EQ(chain, head);
}

TEST(config_form, a_second_translation_pass_puts_the_placeholders_back)
{
    built_form form;
    // Stand for texts that a program sets at run time. retranslateUi overwrites them, so code that
    // fills these widgets has to do so again after each translation pass.
    form.ui.sctextBrightness->setText(QStringLiteral("150%"));
    form.ui.label_Opt4->setText(QStringLiteral("Paper thickness"));
    form.ui.label_metric->setText(QStringLiteral("inch"));
    form.ui.checkMb5->setText(QStringLiteral("Y"));
    form.ui.retranslateUi(&form.dialog);
    EXPECT_EQ("100%", form.ui.sctextBrightness->text().toStdString());
    EXPECT_EQ("Option4", form.ui.label_Opt4->text().toStdString());
    EXPECT_EQ("cm", form.ui.label_metric->text().toStdString());
    // The empty text is written back as well; if it were left out of the pass, the "Y" set above
    // would remain.
    EXPECT_EQ("", form.ui.checkMb5->text().toStdString());
    // This label and the next were not changed beforehand; they show that the pass leaves
    // untouched placeholders as they were.
    EXPECT_EQ("TextLabel", form.ui.sctextDTFChoke->text().toStdString());
    EXPECT_EQ("+0", form.ui.sctextGreytoneA->text().toStdString());
}

// The source texts lupdate finds in one context of a catalogue it writes.
std::set<std::string> extracted(const QString &ts, const char *context)
{
    std::set<std::string> out;
    QFile file(ts);
    // An unreadable file gives an empty set, which then fails the caller's comparisons.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    std::string current;
    // atEnd() also becomes true on an XML error, so a damaged catalogue yields just the texts read
    // up to that point.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // In a catalogue the name of a context stands before its messages, so `current` tells
        // which context each following source belongs to. Repeated sources collapse in the set.
        if (xml.name() == QLatin1String("name"))
            current = xml.readElementText().toStdString();
        else if (xml.name() == QLatin1String("source") && current == context)
            out.insert(xml.readElementText().toStdString());
    }
    return out;
}

TEST(config_form, lupdate_finds_the_described_texts)
{
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("config.ts"));
    const QString dialogs = QStringLiteral(QF_SOURCE_ROOT "/composer/dialogs");
    QProcess lupdate;
    lupdate.start(QStringLiteral(QF_LUPDATE),
                  {QStringLiteral("-silent"), dialogs + "/config.ui", dialogs + "/config.cpp",
                   dialogs + "/config_panels.cpp", QStringLiteral("-ts"), ts});
    // False after 60 seconds, and also when the tool could not be started; the exit code means
    // something only once this has passed.
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(0, lupdate.exitCode()) << lupdate.readAllStandardError().toStdString();
    const std::set<std::string> form = extracted(ts, "config");
    // Compared as a whole, so a text added to or dropped from this context must be changed here
    // too. Being a set, it holds "1" once although it is listed twice.
    const std::set<std::string> expected = {
        "Dialog", "Quality:", "Media Type:", "Raster:", "Module:", "Brightness:", "dark",
        "100%", "bright", "Contrast:", "low", "high", "Intensity:", "0%", "Intent:", "Mode:",
        "Colorspace:", "automatic selection", "Ref.Light:", "DTP Std.", "D65", "D80", "Gamut:",
        "min", "max", "Shadows:", "Color Balance:", "yellow", "+0", "blue", "green", "red",
        "Individual Color Correction:", "Black:", "-", "+", "Cyan:", "Magenta:", "Yellow:",
        "UCR", "MaxInk", "Bright Inks Usage:", "Bright Magenta Usage:", "Separate Ink Limits:",
        "Black", "activate Screen Printing Mode", "Ink Saturation (Screen Printing)",
        "TextLabel", "multi-black", "PBk", "Y", "M", "C", "B2", "M2", "C2", "Yellow", "Magenta",
        "Cyan", "Halftoning:", "Halftone-Shape:", "Presets:", "LPI", "Angle", "1", "2", "3",
        "4", "Test Page", "Adjust Dot Gain", "White Intensity (bright colors)",
        "White Intensity (dark colors)", "White Threshold",
        "Grow / Shrink White Layer (1/10 mm)", "shrink", "grow", "White on top",
        "Cartridges with white ink:", "Overprint\nborderless", "Minimum\nDrop Size",
        "(Increase with blurred print)", "Autorotate on Roll Paper", "      Roll Width", "cm",
        "Print Length Correction", "%", "Page Width Correction", "1",
        // The category titles of the tree.
        "Main", "Color", "Color Balance", "Color Correction", "Ink", "Screen Printing", "DTF",
        "Options"};
    std::set<std::string> with_options = expected;
    for (int n = 0; n <= 20; n++)
        with_options.insert("Option" + std::to_string(n));
    EXPECT_EQ(with_options, form);
    // Here only the presence of these texts is checked, so further texts in this context do no
    // harm.
    const std::set<std::string> main = extracted(ts, "Main");
    for (const char *text : {"Attention:", "Bright Cyan\nUsage", "Bright Inks\nUsage",
                             "You have chosen an incomplete media profile without color "
                             "data!\nThis profile should only be used for printing color "
                             "charts!"})
        EXPECT_EQ(1u, main.count(text)) << text;
    // Each unit has a context named after itself; this "cm" is separate from the one expected in
    // the form's context.
    EXPECT_EQ(1u, extracted(ts, "cm").count("cm"));
    EXPECT_EQ(1u, extracted(ts, "inch").count("inch"));
}

// A catalogue of the context "config" translates the form's texts only where its source text is
// the form's text exactly.
TEST(config_form, a_translation_matches_only_the_exact_source_text)
{
    // The application must exist before installTranslator is called, and built_form, which would
    // otherwise create it, comes only after that.
    qf_test::forms_app();
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("de.ts"));
    const QString qm = dir.filePath(QStringLiteral("de.qm"));
    QFile file(ts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The umlauts are written as UTF-8 bytes. The literal is split after \x9c because a hex escape
    // takes in every hex digit that follows, and the "be" of the next word would be read as part
    // of it.
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
               "<TS version=\"2.1\" language=\"de_DE\"><context><name>config</name>\n"
               "<message><source>Quality:</source><translation>Qualit\xc3\xa4t:</translation></message>\n"
               "<message><source>Media Type</source><translation>Medium</translation></message>\n"
               "<message><source>Overprint\nborderless</source>"
               "<translation>\xc3\x9c""berdruck\nrandlos</translation></message>\n"
               "<message><source>Roll Width</source><translation>Rollenbreite</translation></message>\n"
               "</context></TS>\n");
    // Closing flushes the buffered text to disk, which must happen before lrelease reads the file.
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral(QF_LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm});
    ASSERT_TRUE(lrelease.waitForFinished(60000));
    ASSERT_EQ(0, lrelease.exitCode()) << lrelease.readAllStandardError().toStdString();
    QTranslator translator;
    ASSERT_TRUE(translator.load(qm));
    // Installed before the form is built, because the texts are looked up while setupUi runs.
    QCoreApplication::installTranslator(&translator);
    built_form form;
    // The widgets keep the strings they were given, as a plain QDialog does not call retranslateUi
    // by itself. Removing the translator keeps German texts out of forms built later in the same
    // application.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ("Qualit\xc3\xa4t:", form.ui.label->text().toStdString());
    // The line break is part of the source text, so the lookup succeeds only because the catalogue
    // has it in the same place.
    EXPECT_EQ("\xc3\x9c""berdruck\nrandlos", form.ui.label_10->text().toStdString());
    // "Media Type" lacks the colon, "Roll Width" the six blanks: both stay English.
    EXPECT_EQ("Media Type:", form.ui.label_3->text().toStdString());
    EXPECT_EQ("      Roll Width", form.ui.label_91->text().toStdString());
}

} // namespace

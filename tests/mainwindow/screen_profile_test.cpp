// The screen colour profile: the dialog's widgets as it opens, slots filled with real display
// profiles from Debian's packages, a slot whose file is gone falling back to sRGB, a file that
// is no profile, and patches of known sRGB painted through a picture item whose bytes equal
// what Little CMS's own transicc computes, taken from the cache until the profile changes.
#include "mainwindow/arrival_fixture.h"

#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "ui_dialog_screenicc.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <lcms2.h>
#include <sstream>

namespace {

using qf_test::main_test;

// Display profiles of Ghostscript's package (libgs-common).
const char a98[] = "/usr/share/color/icc/ghostscript/a98.icc";
// The second profile has two uses: the patch test repeats its whole check with it, so colours left
// over from a98 would show, and the fallback test copies its bytes into a file that it can delete.
const char romm[] = "/usr/share/color/icc/ghostscript/rommrgb.icc";

using qf_test::shell_output;

// What transicc makes of sRGB colours for a profile, perceptual, rounded to bytes.
std::vector<std::array<int, 3>> transicc(const std::string &profile,
                                         const std::vector<std::array<int, 3>> &colours)
{
    // One line of text per colour, so {0, 128, 255} becomes "0 128 255".
    std::string input;
    for (const auto &c : colours)
        input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    // The quotes keep the shell from expanding the star of the built-in sRGB name. Intent 0 is
    // perceptual, and -n asks for terse output, so that the lines can be read as bare numbers.
    const std::string out = shell_output("printf '" + input + "' | transicc -i '*sRGB' -o '" +
                                         profile + "' -t 0 -n 2>/dev/null");
    std::vector<std::array<int, 3>> result;
    std::istringstream lines(out);
    std::string line;
    // Lines that do not begin with three numbers are skipped. If transicc fails, the result is
    // therefore short or empty, and callers must check its size before indexing, as the patch test
    // does.
    while (std::getline(lines, line)) {
        double r, g, b;
        if (sscanf(line.c_str(), "%lf %lf %lf", &r, &g, &b) == 3)
            result.push_back({(int)std::lround(r), (int)std::lround(g), (int)std::lround(b)});
    }
    return result;
}

// Runs checks while the modal dialog is open. The form pointer is valid only during that time, so
// inspect must not keep it.
class screen_profile_test : public main_test {
protected:
    // Opens the dialog and hands its form to inspect before closing it.
    void with_dialog(Main &m, std::function<void(Ui_dialog_screenicc *, QDialog *)> inspect)
    {
        // The answer is registered before the action is triggered, because the action returns only
        // after the dialog has closed. A failed ASSERT in here leaves just this lambda, not the
        // test.
        qf_test::answer_next_modal([&m, inspect](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            ASSERT_NE(nullptr, dialog);
            inspect(m.screenProfileForm(), dialog);
            // Rejecting takes nothing back: the test that picks a file still finds its slot and
            // index set after this.
            dialog->reject();
        });
        m.on_action_screenProfile();
        EXPECT_EQ(nullptr, m.screenProfileForm());
    }
};

// Valid indices are 0 to 2 for the slots and 3 for sRGB. The 7 given here shows as sRGB in the
// dialog and reads back as 3 afterwards.
TEST_F(screen_profile_test, the_dialog_opens_with_its_slots_and_an_index_out_of_range_becomes_srgb)
{
    Main &m = window_on_file_printer();
    m.setScreenProfiles({QString::fromLatin1(a98), QString(), QString()}, 7, QString());
    with_dialog(m, [](Ui_dialog_screenicc *u, QDialog *d) {
        ASSERT_NE(nullptr, u);
        EXPECT_EQ("Setup Screen Color Profile", d->windowTitle().toStdString());
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ("Select or load a color profile for your display", u->label->text().toStdString());
        EXPECT_EQ("Profile Info:", u->label_2->text().toStdString());
        EXPECT_TRUE(u->radioICC_4->isChecked());
        EXPECT_EQ("sRGB (standard)", u->radioICC_4->text().toStdString());
        // A filled slot shows its file name without the directory and can be chosen; an empty one
        // is disabled.
        const struct {
            QRadioButton *radio;
            QToolButton *load;
            const char *text;
            bool enabled;
        } slots_[] = {{u->radioICC_1, u->but_loadScreenICC1, "a98.icc", true},
                      {u->radioICC_2, u->but_loadScreenICC2, "(empty)", false},
                      {u->radioICC_3, u->but_loadScreenICC3, "(empty)", false}};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slots_[i].text, slots_[i].radio->text().toStdString());
            EXPECT_EQ(slots_[i].enabled, slots_[i].radio->isEnabled());
            // The group's ids count from 0, like the stored index, while the load buttons'
            // profileSlot counts from 1: the second slot has id 1 and profileSlot 2.
            EXPECT_EQ(i, u->buttonGroupICC->id(slots_[i].radio));
            EXPECT_EQ(i + 1, slots_[i].load->property("profileSlot").toInt());
        }
        EXPECT_EQ(3, u->buttonGroupICC->id(u->radioICC_4));
        EXPECT_EQ("sRGB standard screen profile", u->label_iccInfo->text().toStdString());
    });
    EXPECT_EQ(3, m.screenProfileIndex());
}

TEST_F(screen_profile_test, slots_make_the_transform_and_a_vanished_file_falls_back_to_srgb)
{
    Main &m = window_on_file_printer();
    // A private copy of a real profile, since the test deletes the file while the dialog is open.
    const std::string gone = env_->path("gone.icc");
    ASSERT_TRUE(qf_test::write_file(gone, qf_test::read_file(romm)));
    m.setScreenProfiles({QString::fromLatin1(a98), QString::fromStdString(gone), QString()}, 0,
                        QString());
    with_dialog(m, [&](Ui_dialog_screenicc *u, QDialog *) {
        EXPECT_TRUE(u->radioICC_1->isChecked());
        const std::string info = u->label_iccInfo->text().toStdString();
        EXPECT_FALSE(info.empty());
        EXPECT_LE(info.size(), 62u);
        // Choosing slot 2 after its file went: sRGB, silently, and the slot is empty.
        unlink(gone.c_str());
        // setChecked does not emit clicked, so the window's handler is called by hand on the next
        // line.
        u->radioICC_2->setChecked(true);
        m.on_ICCradio_selected(1);
        EXPECT_TRUE(u->radioICC_4->isChecked());
        // A slot emptied this way has no text at all, unlike one that is empty when the dialog
        // opens, which reads "(empty)".
        EXPECT_EQ("", u->radioICC_2->text().toStdString());
        EXPECT_FALSE(u->radioICC_2->isEnabled());
        // No transform means sRGB: colours are then painted unchanged.
        EXPECT_EQ(nullptr, m.screenTransform());
        EXPECT_EQ(3, m.screenProfileIndex());
        // Slot 1 still works after the fallback, so only the vanished file's slot was cleared.
        m.on_ICCradio_selected(0);
        EXPECT_NE(nullptr, m.screenTransform());
        EXPECT_EQ(0, m.screenProfileIndex());
    });
    // The label is never kept as a path.
    EXPECT_EQ((QStringList{QString::fromLatin1(a98), QString(), QString()}), m.screenProfileEntries());
}

TEST_F(screen_profile_test, a_file_that_is_no_profile_shows_the_error_and_changes_nothing)
{
    Main &m = window_on_file_printer();
    const std::string junk = env_->path("junk.icc");
    ASSERT_TRUE(qf_test::write_file(junk, "not a profile at all"));
    QString shown;
    // Registered first, because the load call waits in the message box until Ok is clicked.
    // Without a box, shown stays empty and the comparison below fails.
    qf_test::answer_next_modal([&shown](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            shown = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_EQ(nullptr, m.loadScreenICCFile(QString::fromStdString(junk)));
    EXPECT_EQ("Quillforge Composer|<b>Error:</b><br/>The selected screen color profile could not "
              "be loaded!",
              shown.toStdString());
    // A file that does not open returns nothing without a box.
    EXPECT_EQ(nullptr, m.loadScreenICCFile(QString::fromStdString(env_->path("none.icc"))));
}

TEST_F(screen_profile_test, a_picked_file_fills_its_slot_through_the_file_dialog)
{
    Main &m = window_on_file_printer();
    m.setScreenProfiles({}, 3, QString());
    with_dialog(m, [&](Ui_dialog_screenicc *u, QDialog *) {
        // This second answer is registered from inside the first, with the profile dialog already
        // open, and must precede the click, which opens the file dialog.
        qf_test::answer_next_modal([](QWidget *w) {
            auto *files = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(nullptr, files);
            EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ((QStringList{QStringLiteral("ICC Profiles(*.icc *.icm *.ICC *.ICM)"),
                                   QStringLiteral("All files(*)")}),
                      files->nameFilters());
            files->selectFile(QString::fromLatin1(a98));
            // accept is protected in QFileDialog, so it is invoked by name. Queued, it runs from
            // the event loop once this handler has returned.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        });
        u->but_loadScreenICC3->click();
        EXPECT_TRUE(u->radioICC_3->isChecked());
        EXPECT_EQ("a98.icc", u->radioICC_3->text().toStdString());
    });
    // The third slot has index 2, and the picked file's directory is remembered along with it.
    EXPECT_EQ(2, m.screenProfileIndex());
    EXPECT_EQ((QStringList{QString(), QString(), QString::fromLatin1(a98)}), m.screenProfileEntries());
    EXPECT_EQ("/usr/share/color/icc/ghostscript", m.screenProfileDirectory().toStdString());
    EXPECT_NE(nullptr, m.screenTransform());
}

TEST_F(screen_profile_test, painted_patches_equal_transicc_and_come_from_the_cache_until_the_profile_changes)
{
    Main &m = window_on_file_printer();
    // A picture of four patches of known sRGB on the blank sheet.
    const std::vector<std::array<int, 3>> colours = {
        {255, 0, 0}, {0, 128, 255}, {200, 180, 40}, {90, 90, 90}};
    // Two by two patches of 40 x 50 pixels: q = 1 starts at (40, 0), q = 2 at (0, 50).
    QImage patches(80, 100, QImage::Format_RGB32);
    for (int q = 0; q < 4; q++)
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 40; x++)
                patches.setPixel((q % 2) * 40 + x, (q / 2) * 50 + y,
                                 qRgb(colours[q][0], colours[q][1], colours[q][2]));
    auto *img = new image();
    img->kind = image_kind_file;
    img->pageInfo = &qf_test::one_level;
    img->pixmap = new QPixmap(QPixmap::fromImage(patches));
    img->pixWidth = 80;
    img->pixHeight = 100;
    img->baseWidth = 800;
    img->baseHeight = 1000;
    img->sourcePixelWidth = 80;
    img->sourcePixelHeight = 100;
    img->tileCount = 1;
    // 80 pixels over 800 hundredths of an inch make 10 dots per inch.
    img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = 10;
    m.got_new_sourcepage(qf_test::blank_sheet_showing(img, 800, 1000), 0, 0, nullptr);
    ASSERT_FALSE(m.canvasItems().isEmpty());
    ImageItem *item = m.canvasItems().first();

    // Renders the item's area at one pixel per scene unit and reads the centre of each quarter,
    // far from the patch edges where scaling could mix colours. For a width of 800 the columns are
    // 200 and 600.
    auto paint = [&]() {
        const QRectF area = item->sceneBoundingRect();
        QImage out(static_cast<int>(area.width()), static_cast<int>(area.height()),
                   QImage::Format_ARGB32);
        // A patch that was not painted would read as 0, 0, 0, which is none of the four colours.
        out.fill(Qt::black);
        QPainter p(&out);
        m.pageScene()->render(&p, QRectF(0, 0, out.width(), out.height()), area);
        p.end();
        std::vector<std::array<int, 3>> seen;
        for (int q = 0; q < 4; q++) {
            const QRgb px = out.pixel((q % 2 ? 3 : 1) * out.width() / 4,
                                      (q / 2 ? 3 : 1) * out.height() / 4);
            seen.push_back({qRed(px), qGreen(px), qBlue(px)});
        }
        return seen;
    };
    for (const char *profile : {a98, romm}) {
        SCOPED_TRACE(profile);
        // Both rounds use index 0 and differ only in the file, so a cache that looked at the index
        // alone would return the a98 colours in the second round.
        m.setScreenProfiles({QString::fromLatin1(profile), QString(), QString()}, 0, QString());
        m.on_ICCradio_selected(0);
        ASSERT_NE(nullptr, m.screenTransform());
        const auto expected = transicc(profile, colours);
        ASSERT_EQ(4u, expected.size());
        // The counters are static and keep growing across paints, so only their change is
        // compared.
        const int64_t transforms = ImageItem::screenTransforms;
        const auto seen = paint();
        EXPECT_LT(transforms, ImageItem::screenTransforms);
        // One level of difference is allowed for rounding; the repeated paint below must match
        // exactly.
        for (int q = 0; q < 4; q++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(expected[q][c], seen[q][c], 1) << "patch " << q << " channel " << c;
        // Painted again: taken from the cache, not transformed again.
        const int64_t after = ImageItem::screenTransforms, hits = ImageItem::screenCacheHits;
        EXPECT_EQ(seen, paint());
        EXPECT_EQ(after, ImageItem::screenTransforms);
        EXPECT_LT(hits, ImageItem::screenCacheHits);
    }
    // Back to sRGB: the patches are shown as they are.
    m.on_ICCradio_selected(3);
    // An exact comparison is possible because no transform is applied and each patch is uniform.
    EXPECT_EQ(colours, paint());
}

} // namespace

namespace {

TEST_F(screen_profile_test, a_long_profile_description_is_cut_to_62_characters)
{
    Main &m = window_on_file_printer();
    const std::string path = env_->path("long.icc");
    const std::string text(80, 'd');
    // Starts from a complete sRGB profile and replaces only its description, so the file loads
    // normally and just the text is unusual.
    cmsHPROFILE made = cmsCreate_sRGBProfile();
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text.c_str());
    cmsWriteTag(made, cmsSigProfileDescriptionTag, mlu);
    // cmsWriteTag stores its own copy, so the text object can be freed before the profile is
    // saved.
    cmsMLUfree(mlu);
    ASSERT_TRUE(cmsSaveProfileToFile(made, path.c_str()));
    cmsCloseProfile(made);
    void *profile = m.loadScreenICCFile(QString::fromStdString(path));
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ(text.substr(0, 62), m.screenProfileDescription(profile).toStdString());
    // The caller owns the handle that loadScreenICCFile returns and has to close it.
    cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
    // A null profile stands for sRGB and gets a fixed description.
    EXPECT_EQ("sRGB standard screen profile", m.screenProfileDescription(nullptr).toStdString());
}

} // namespace

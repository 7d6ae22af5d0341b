// The printer profiles dialog's fixture: a store with one configuration of the image printer
// and a list of its user profiles (every state the data table tells apart, two of them with
// profile data files), the test language "yy", file dialogs answered from a list, and the modal
// windows of the dialog answered by a script of the test.
#ifndef QF_TESTS_COMPOSER_DIALOGS_PROFILES_FIXTURE_H
#define QF_TESTS_COMPOSER_DIALOGS_PROFILES_FIXTURE_H

#include "calibration/control_fixture.h"
#include "composer/dialogs/dialogs_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ProfilePrefs.h"

namespace qf_test {

// A user profile entry of the image printer in the profile list.
inline std::string profile_entry(int id, const std::string &name, int state, const std::string &file,
                                 const std::string &extra = "")
{
    return "\n[Profile" + std::to_string(id) + "]\nName=\"" + name + "\"\nProfilestate=" +
           std::to_string(state) + "\nFile=\"" + file + "\"\nPrinter=\"Image_TIFF\"\n" + extra;
}

// The texts every complete user profile of the list has.
inline std::string profile_texts(const std::string &paper)
{
    return "Paperclass=\"glossy\"\nPapername=\"" + paper +
           "\"\nManufacturer=\"Mill\"\nInkname=\"Dye\"\nInkmanufacturer=\"InkCo\"\nUser=\"ann\"\n"
           "Cartridge=0\nQuality=1\nProfileMaxInk=250\nCreationdate=\"04-Mar-2026 10:15\"\n"
           "DatafileVersion=3\n";
}

// A profile data file of the image printer with patch data.
inline std::string profile_data(const std::string &patches)
{
    return "[Tintwell_Profile]\nName=\"x\"\n\n[Color_Profile]\nChannels=C,M,Y\nFormat=2\n"
           "ICCfilename=srgb\nDatafileVersion=3\n" + patches;
}

// Answers the modal windows that open while the dialog works: a message box is recorded with
// the dialog's visibility at that moment and answered with the next answer of the list (Ok
// when the list is empty); a form dialog is handed to the test's function, which answers it.
class modal_script {
public:
    struct box {
        QMessageBox::Icon icon;
        std::string title;
        std::string text;
        Qt::TextFormat format;
        bool dialog_visible;
    };
    explicit modal_script(QWidget *watched = nullptr) : watched_(watched)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(5);
    }
    std::vector<box> boxes;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<void(QDialog *)> on_dialog;
    int dialogs = 0;

private:
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->property("answered").toBool())
            return;
        if (auto *b = qobject_cast<QMessageBox *>(w)) {
            w->setProperty("answered", true);
            boxes.push_back({b->icon(), b->windowTitle().toStdString(), b->text().toStdString(),
                             b->textFormat(), watched_ && watched_->isVisible()});
            QMessageBox::StandardButton wanted = QMessageBox::Ok;
            if (!answers.empty()) {
                wanted = answers.front();
                answers.pop_front();
            }
            if (QAbstractButton *button = b->button(wanted))
                button->click();
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            if (d->inherits("QProgressDialog"))
                return;
            w->setProperty("answered", true);
            dialogs++;
            if (on_dialog)
                on_dialog(d);
            else
                d->reject();
            // A dialog kept for its next run is answered again then; once answered it is
            // hidden, so it is not met twice.
            if (!d->isVisible())
                w->setProperty("answered", false);
        }
    }
    QWidget *watched_;
    QTimer timer_;
};

class profiles_test : public control_test::ControlTest {
protected:
    // The printer's cartridges all print black only (set before SetUp).
    bool black_only_ = false;
    // The list the store reads (set before SetUp to replace it).
    std::string profile_list_;

    void SetUp() override
    {
        qt_app();
        ControlTest::SetUp();
        if (HasFatalFailure())
            return;
        mkdir(env_->path("share/locale").c_str(), 0755);
        ASSERT_TRUE(write_file(env_->path("share/locale/quillforge_yy.loc"),
                               read_file(std::string(QF_TEST_SOURCE_DIR) +
                                         "/composer/dialogs/data/profiles_yy.loc")));
        ASSERT_EQ(0, yy.open("yy", 0));
    }
    void TearDown() override
    {
        dialog_.reset();
        yy.close();
        ControlTest::TearDown();
    }
    void prepare_share() override
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        profiles_dir_ = dir;
        if (profile_list_.empty())
            profile_list_ =
                "[Quillforge_Profile_List]\n" +
                profile_entry(1000, "Gloss", 2, "measured", profile_texts("Gloss 260")) +
                profile_entry(1001, "Shop <b>ICC</b>", 6, "shop",
                              profile_texts("Shop paper") +
                                  "ICCfilename=\"shop.icc\"\nICCdescription=\"Shop <i>RGB</i>\"\n") +
                profile_entry(1002, "Proof", 2, "no_numdata",
                              profile_texts("Proof paper") + "Profile3C=1\n") +
                profile_entry(1003, "Bare", 0, "bare", profile_texts("Bare paper") + "Config=\"tiffq\"\n") +
                profile_entry(1004, "Copy done", 9, "", "Paperclass=\"glossy\"\nUser=\"bob\"\n"
                                                        "Cartridge=0\nQuality=2\n") +
                profile_entry(1005, "Copy open", 8, "", "Paperclass=\"glossy\"\nUser=\"bob\"\n"
                                                        "Cartridge=0\nQuality=0\n") +
                "\n[RGB1006]\nName=\"Wide RGB\"\nFile=\"widegamut\"\n";
        ASSERT_TRUE(write_file(profiles_dir_ + "/profiles.lst", profile_list_));
        ASSERT_TRUE(write_file(profiles_dir_ + "/measured.qfr",
                               profile_data("Numdata=2\nData0=00FF00AB,\"0a0b\"\nData1=77\n")));
        ASSERT_TRUE(write_file(profiles_dir_ + "/no_numdata.qfr", profile_data("Data0=1\n")));
        ASSERT_TRUE(write_file(profiles_dir_ + "/bare.qfr", profile_data("")));
        // A driver for printers driven by the system's own driver, described like the image
        // printer.
        const std::string printers = env_->path("share/printers/");
        ASSERT_TRUE(write_file(printers + "printers.lst", read_file(printers + "printers.lst") +
                                                            "\n[Universal_Windows]\nNumber=99\n"));
        ASSERT_TRUE(write_file(printers + "Universal_Windows.qfp",
                               read_file(printers + "Image_TIFF.qfp")));
        if (black_only_) {
            const std::string path = env_->path("share/printers/Image_TIFF.qfp");
            std::string text = read_file(path);
            const size_t at = text.find("\nColor=1");
            ASSERT_NE(std::string::npos, at);
            text.replace(at, 8, "\nColor=0");
            ASSERT_TRUE(write_file(path, text));
        }
    }

    // The dialog on configuration 0, given a parent, with the test language (or another file),
    // file dialogs answered from files_.
    ProfilePrefs &open_dialog(localefile_class *file = nullptr)
    {
        dialog_.reset();
        parent_.reset(new QWidget());
        dialog_.reset(new ProfilePrefs(parent_.get()));
        dialog_->set_file_chooser([this](QWidget *, int kind, const QString &caption,
                                         const QString &start, const QString &filter) {
            asked_.push_back({kind, caption.toStdString(), start.toStdString(),
                              filter.toStdString()});
            if (files_.empty())
                return QString();
            const QString next = QString::fromStdString(files_.front());
            files_.pop_front();
            return next;
        });
        init_result_ = dialog_->init(store, 0, file ? file : &yy);
        return *dialog_;
    }
    template <class T> T *child(const char *name)
    {
        T *w = dialog_->findChild<T *>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    std::string profile_list() { return read_file(profiles_dir_ + "/profiles.lst"); }

    struct file_request {
        int kind;
        std::string caption, start, filter;
    };
    std::string profiles_dir_;
    localefile_class yy;
    std::unique_ptr<QWidget> parent_;
    std::unique_ptr<ProfilePrefs> dialog_;
    int init_result_ = 0;
    std::deque<std::string> files_;
    std::vector<file_request> asked_;
};

} // namespace qf_test

#endif

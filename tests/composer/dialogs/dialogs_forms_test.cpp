// The forms of the progress window, the screen test page dialog and the profile dialogs against
// the tables drawn from their designs: every object in build order with its place and the
// properties the designs give.
#include "composer/forms/form_table.h"
#include "common/test_env.h"
#include "composer/sources/qt_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include "dialogs/ProfilePrefs.h"
#include "dialogs/dialogs_resources.h"
#include "dialogs/myIOCommand.h"
#include "dialogs/new_profile_wizard.h"
#include "dialogs/profile_charts.h"
#include "dialogs/screentestpage_class.h"
#include "ui_addColorSpace.h"

namespace {

// The icons are known by path to the dump before any form of the program is dumped.
[[maybe_unused]] const bool icons_registered = (qf_dialogs_init_resources(), true);

struct dialog_form {
    std::string name;
    std::function<std::unique_ptr<QWidget>()> build;
};

const dialog_form forms[] = {
    {"progress", [] { return std::unique_ptr<QWidget>(new myIOCommand()); }},
    {"screentestpage", [] { return std::unique_ptr<QWidget>(new screentestpage_class()); }},
    {"newProfileDialog",
     [] { return std::unique_ptr<QWidget>(new_profile_wizard::new_form(nullptr)); }},
    {"ProfilePrefs", [] { return std::unique_ptr<QWidget>(new ProfilePrefs()); }},
    {"addColorSpace",
     [] {
         auto dialog = std::make_unique<QDialog>();
         static Ui_addColorSpace form;
         form.setupUi(dialog.get());
         return std::unique_ptr<QWidget>(dialog.release());
     }},
    {"printChart", [] { return std::unique_ptr<QWidget>(profile_charts::new_chart_form(nullptr)); }},
    {"dialog_ECM_profiling",
     [] { return std::unique_ptr<QWidget>(profile_charts::new_choice_form(nullptr)); }},
};

class dialog_tree : public ::testing::TestWithParam<dialog_form> {};

TEST_P(dialog_tree, equals_its_table)
{
    qf_test::qt_app();
    // The profiles dialog asks the system layer for its start directory.
    qf_test::env system_layer;
    const dialog_form &form = GetParam();
    std::string error;
    const auto table = qf_test::read_form_table(
        std::string(QF_TEST_SOURCE_DIR) + "/composer/dialogs/tables/" + form.name + ".txt", &error);
    ASSERT_EQ("", error);
    ASSERT_FALSE(table.empty());
    auto host = form.build();
    const auto dump = qf_test::dump_form(host.get());
    const auto faults = qf_test::compare_form(dump, table);
    const QString kept = QStringLiteral(QF_BUILD_DIR "/Testing/forms/%1.dump")
                             .arg(QString::fromStdString(form.name));
    QDir().mkpath(QFileInfo(kept).path());
    QFile out(kept);
    if (out.open(QIODevice::WriteOnly))
        out.write(QByteArray::fromStdString(qf_test::dump_text(dump)));
    std::string text;
    for (const std::string &f : faults)
        text += f + "\n";
    EXPECT_TRUE(faults.empty()) << text << "the form as built: " << kept.toStdString();
}

INSTANTIATE_TEST_SUITE_P(dialogs, dialog_tree, ::testing::ValuesIn(forms),
                         [](const auto &info) { return info.param.name; });

} // namespace

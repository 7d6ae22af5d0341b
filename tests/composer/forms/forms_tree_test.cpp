// The composer's forms against the tables drawn from their designs: every object in build
// order with its place and properties, the host's own object name, and the button boxes
// that end each dialog.
#include "composer/forms/form_table.h"
#include "composer/forms/forms_app.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

std::string table_path(const std::string &form)
{
    return std::string(QF_TEST_SOURCE_DIR) + "/composer/forms/tables/" + form + ".txt";
}

class form_tree : public ::testing::TestWithParam<qf_test::form_builder> {};

TEST_P(form_tree, equals_its_table)
{
    const qf_test::form_builder &form = GetParam();
    std::string error;
    const auto table = qf_test::read_form_table(table_path(form.name), &error);
    ASSERT_EQ("", error);
    ASSERT_FALSE(table.empty());
    auto host = form.build(QString());
    const auto dump = qf_test::dump_form(host.get());
    const auto faults = qf_test::compare_form(dump, table);
    // The whole dump stays with the test log.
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

TEST_P(form_tree, host_keeps_its_own_object_name)
{
    const qf_test::form_builder &form = GetParam();
    EXPECT_EQ(form.name, form.build(QString())->objectName().toStdString());
    EXPECT_EQ("host", form.build(QStringLiteral("host"))->objectName().toStdString());
}

INSTANTIATE_TEST_SUITE_P(forms, form_tree, ::testing::ValuesIn(qf_test::all_forms()),
                         [](const auto &info) { return info.param.name; });

} // namespace

// The composer's small message box: its buttons and default per mode, the answers it returns,
// its title and texts, and the spacer that widens it.
#include "composer/dialogs/modal_answer.h"
#include "composer/forms/forms_app.h"
#include "dialogs/message_box.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>

namespace {

// One test drives the box through a table of cases. For each row message_box runs modally, and the
// answerer, called from the box's own event loop, first copies what the box shows into a seen
// record and then ends it in one of the four ways of press. The expectations are checked after
// message_box has returned, against that copy, so they do not depend on the box still existing.
enum class press { ok, cancel, escape, close };

// Plain values instead of widget pointers, since the box is open only while the answerer's
// function reads it.
struct seen {
    QString title, text, informative;
    bool has_cancel = false;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QSize spacer;
    bool spacer_in_last_row_spanning = false;
};

TEST(message_box, buttons_default_and_answer_follow_the_mode)
{
    qf_test::forms_app();
    const struct {
        // Mode 1 is the question: it has a Cancel button, which is also the default, and every way
        // out except OK returns 1. Modes 0 and 2 have OK alone and return 0.
        int mode;
        press action;
        int expected;
        bool cancel_button;
        QMessageBox::StandardButton default_button;
    } cases[] = {
        {1, press::ok, 0, true, QMessageBox::Cancel},
        {1, press::cancel, 1, true, QMessageBox::Cancel},
        {1, press::escape, 1, true, QMessageBox::Cancel},
        {1, press::close, 1, true, QMessageBox::Cancel},
        {0, press::ok, 0, false, QMessageBox::Ok},
        {2, press::ok, 0, false, QMessageBox::Ok},
    };
    for (const auto &c : cases) {
        seen s;
        qf_test::modal_answerer answerer([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(nullptr, box);
            s.title = box->windowTitle();
            s.text = box->text();
            s.informative = box->informativeText();
            s.has_cancel = box->button(QMessageBox::Cancel) != nullptr;
            s.default_button = box->standardButton(box->defaultButton());
            auto *grid = qobject_cast<QGridLayout *>(box->layout());
            ASSERT_NE(nullptr, grid);
            // A grid layout keeps its items in the order they were added, so the spacer added
            // after the box's own widgets is the last one.
            const int last = grid->count() - 1;
            int row, column, rows, columns;
            grid->getItemPosition(last, &row, &column, &rows, &columns);
            if (QSpacerItem *spacer = grid->itemAt(last)->spacerItem()) {
                s.spacer = spacer->sizeHint();
                s.spacer_in_last_row_spanning = row == grid->rowCount() - 1 && column == 0 &&
                                                columns == grid->columnCount() &&
                                                spacer->sizePolicy().horizontalPolicy() ==
                                                    QSizePolicy::Minimum &&
                                                spacer->sizePolicy().verticalPolicy() ==
                                                    QSizePolicy::Expanding;
            }
            // Ending the box comes last, after everything has been read from it.
            switch (c.action) {
            case press::ok: box->button(QMessageBox::Ok)->click(); break;
            case press::cancel: box->button(QMessageBox::Cancel)->click(); break;
            case press::escape: QTest::keyClick(box, Qt::Key_Escape); break;
            case press::close: box->reject(); break;
            }
        });
        // Starts at 7, so the 0 expected below shows that message_box wrote to it.
        int word = 7;
        const int r = message_box(nullptr, c.mode, QStringLiteral("Attention!"),
                                  QStringLiteral("Really?"), &word);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(c.expected, r);
        EXPECT_EQ(0, word);
        EXPECT_EQ(1, answerer.count());
        EXPECT_EQ("Quillforge", s.title.toStdString());
        EXPECT_EQ("Attention!", s.text.toStdString());
        EXPECT_EQ("Really?", s.informative.toStdString());
        EXPECT_EQ(c.cancel_button, s.has_cancel);
        EXPECT_EQ(c.default_button, s.default_button);
        // 400 wide and 0 high: the spacer widens the box without making it taller.
        EXPECT_EQ(QSize(400, 0), s.spacer);
        EXPECT_TRUE(s.spacer_in_last_row_spanning);
    }
}

} // namespace

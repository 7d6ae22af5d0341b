// Tests of the strips beside the page view: the source strip's rows, copy counts, badges, drags
// and file drops; the sheet strip's buttons and gap rows as they are added, removed and cleared;
// the sheet thumbnails; paging through the sheets; the object information panel.
#include "mainwindow/arrival_fixture.h"
#include "mainwindow/load_recorder.h"

#include "editor/ImageItem.h"
#include "mainwindow/MyListItemDelegate.h"
#include "mainwindow/sourceListView.h"
#include "mainwindow/thumbsModel.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

using qf_test::delivered;
using qf_test::main_arrival_test;

// The strings of an item drag payload, in order.
std::vector<std::string> drag_payload(const QMimeData *data)
{
    std::vector<std::string> out;
    QByteArray bytes = data->data(QStringLiteral("application/x-dnditemdata"));
    QDataStream in(bytes);
    while (!in.atEnd()) {
        QString s;
        in >> s;
        if (in.status() != QDataStream::Ok)
            break;
        out.push_back(s.toStdString());
    }
    return out;
}

// Hidden on purpose (a widget just added to a shown layout is hidden until the event loop
// shows it).
bool hidden(const QWidget *w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// One line per item of the sheet strip: "sheet <pagepoint>" for a sheet button, "gap <number>
// [hidden]" for a gap row, with "+del" when its remove button shows and "->label" when the
// remove button names its number label.
std::vector<std::string> strip_dump(Main &m)
{
    std::vector<std::string> lines;
    QLayout *strip = m.form().thumbScrollArea->widget()->layout();
    std::function<void(QLayout *, QLabel **, std::vector<QToolButton *> &)> collect =
        [&](QLayout *l, QLabel **label, std::vector<QToolButton *> &buttons) {
            for (int n = 0; n < l->count(); n++) {
                QLayoutItem *it = l->itemAt(n);
                if (it->layout())
                    collect(it->layout(), label, buttons);
                else if (auto *lab = qobject_cast<QLabel *>(it->widget()))
                    *label = lab;
                else if (auto *b = qobject_cast<QToolButton *>(it->widget()))
                    buttons.push_back(b);
            }
        };
    for (int n = 0; n < strip->count(); n++) {
        QLayoutItem *item = strip->itemAt(n);
        if (auto *b = qobject_cast<QPushButton *>(item->widget())) {
            lines.push_back("sheet " + b->property("pagepoint").toString().toStdString());
            continue;
        }
        QLabel *label = nullptr;
        std::vector<QToolButton *> buttons;
        if (item->layout())
            collect(item->layout(), &label, buttons);
        std::string line = "gap";
        if (label)
            line += " " + label->text().toStdString() + (hidden(label) ? " hidden" : "");
        if (buttons.size() == 2) {
            if (!hidden(buttons[1]))
                line += " +del";
            if (buttons[1]->property("numLabel").value<QObject *>() == label)
                line += " ->label";
        } else {
            line += " (" + std::to_string(buttons.size()) + " buttons)";
        }
        lines.push_back(line);
    }
    return lines;
}

class main_thumbs_test : public main_arrival_test {
protected:
    // The blank document with sheets added up to count, each a copy of the first with its own
    // number, each with its button.
    Main &sheets(int count)
    {
        Main &m = blank_document();
        add_sheets(m, count);
        return m;
    }
    static void add_sheets(Main &m, int count)
    {
        document &doc = m.composed();
        while (doc.pages.size() < count) {
            page *p = clone_page(*doc.pages[0]);
            p->serial = doc.pages.last()->serial + 1;
            doc.pages.append(p);
            m.insertPageThumbnail(doc.pages.size() - 1);
        }
    }
};

TEST(thumbs_model, RowsCarryKindIndexAndACopyCountThatNeverGoesBelowZero)
{
    qf_test::forms_app();
    thumbsModel model;
    QPixmap preview(30, 40);
    preview.fill(Qt::blue);
    struct row {
        const char *label;
        int32_t index;
        bool file;
        int32_t kind, read_index;
    } rows[] = {
        {"Page 1", 0, false, thumb_kind_page, 0},
        {"photo.jpg", 7, true, thumb_kind_image_file, 7},
        {"Page 3", 0xFFFFFF, false, thumb_kind_page, 0xFFFFFF},
        // An index wider than its 24 bits keeps only those; the kind stays.
        {"wide", 0x1000005, true, thumb_kind_image_file, 5},
    };
    for (const row &r : rows)
        model.addSource(preview, QString::fromLatin1(r.label), r.index, r.file);
    ASSERT_EQ(4, model.rowCount());
    for (int n = 0; n < 4; n++) {
        SCOPED_TRACE(rows[n].label);
        EXPECT_EQ(rows[n].kind, model.kindAt(n));
        EXPECT_EQ(rows[n].read_index, model.imageIndexAt(n));
        EXPECT_EQ(1, model.copiesAt(n));
        const QModelIndex i = model.index(n, 0);
        EXPECT_EQ(rows[n].label, model.data(i, Qt::DisplayRole).toString().toStdString());
        EXPECT_EQ(QSize(30, 40), model.data(i, Qt::DecorationRole).value<QIcon>().actualSize(QSize(100, 100)));
        EXPECT_EQ(QColor(200, 200, 200), model.data(i, Qt::BackgroundRole).value<QColor>());
        EXPECT_EQ(int(Qt::AlignHCenter | Qt::AlignVCenter), model.data(i, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(50, model.data(i, Qt::FontRole).value<QFont>().weight());
        EXPECT_FALSE(model.data(i, Qt::ToolTipRole).isValid());
        EXPECT_TRUE(model.flags(i) & Qt::ItemIsDragEnabled);
        EXPECT_FALSE(model.flags(i) & Qt::ItemIsDropEnabled);
    }
    // The strip itself takes drops; a child level has no rows.
    EXPECT_TRUE(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    EXPECT_EQ(0, model.rowCount(model.index(0, 0)));
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_EQ(Qt::CopyAction, model.supportedDropActions());
    EXPECT_EQ((QStringList{"application/vnd.text.list", "application/x-dnditemdata"}), model.mimeTypes());

    // Counts: each change is reported for its row; nothing goes below 0.
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &b) {
                         EXPECT_EQ(1, a.row());
                         EXPECT_EQ(1, b.row());
                         changes++;
                     });
    struct step {
        int32_t set, read;
    } steps[] = {{0, 0}, {-3, 0}, {250, 250}};
    for (const step &s : steps) {
        model.setCopies(1, s.set);
        EXPECT_EQ(s.read, model.copiesAt(1)) << s.set;
    }
    EXPECT_EQ(3, changes);

    // Rows out of range give empty values and remove nothing.
    EXPECT_EQ(-1, model.imageIndexAt(9));
    EXPECT_EQ(0, model.copiesAt(-1));
    model.removeSource(9);
    model.removeSource(-1);
    EXPECT_EQ(4, model.rowCount());
    model.removeSource(0);
    EXPECT_EQ("photo.jpg", model.data(model.index(0, 0), Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(250, model.copiesAt(0));
    model.clear();
    EXPECT_EQ(0, model.rowCount());
}

TEST(thumbs_model, DraggedRowsWriteEachImageIndexOnceInRowOrder)
{
    qf_test::forms_app();
    thumbsModel model;
    for (int32_t index : {4, 4, 9, 2})
        model.addSource(QPixmap(), QStringLiteral("p"), index, false);
    struct drag {
        std::vector<int> rows;
        std::vector<std::string> payload;
    } drags[] = {
        {{0, 1}, {"4"}},               // two rows of one image: its index once
        {{2, 0}, {"9", "4"}},          // the order of the rows as dragged
        {{3, 1, 0, 2}, {"2", "4", "9"}},
        {{}, {}},
    };
    for (const drag &d : drags) {
        QModelIndexList indexes;
        for (int r : d.rows)
            indexes.append(model.index(r, 0));
        indexes.append(QModelIndex());   // an invalid index is passed over
        std::unique_ptr<QMimeData> data(model.mimeData(indexes));
        ASSERT_TRUE(data->hasFormat(QStringLiteral("application/x-dnditemdata")));
        EXPECT_EQ(d.payload, drag_payload(data.get()));
    }
}

TEST(copy_badge, NumbersGetSmallerFromTwoAndFromThreeDigits)
{
    const std::pair<int, int> rows[] = {{0, 11}, {1, 11}, {9, 11}, {10, 9}, {99, 9},
                                        {100, 8}, {1000, 8}, {-1, 11}};
    for (auto &r : rows)
        EXPECT_EQ(r.second, copy_badge_point_size(r.first)) << r.first;
}

// The bounding box of the pixels of one colour (within 8 per channel), or an empty rect.
QRect colour_box(const QImage &img, QColor colour)
{
    QRect box;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 8 && std::abs(c.green() - colour.green()) <= 8 &&
                std::abs(c.blue() - colour.blue()) <= 8)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(main_thumbs_test, ATileShowsItsPreviewAndABadgeWithItsCopiesAtTheLowerRight)
{
    Main &m = sheets(1);
    thumbsModel *model = m.sourceStripModel();
    QPixmap preview(60, 80);
    preview.fill(Qt::blue);
    model->addSource(preview, QStringLiteral("Page 1"), 0, false);
    MyListItemDelegate *delegate = m.sourceStripDelegate();
    ASSERT_NE(nullptr, delegate);
    EXPECT_EQ(QSize(135, 120), delegate->sizeHint(QStyleOptionViewItem(), model->index(0, 0)));

    // A tile of the strip's grid, painted alone: its badge circle is centred H/2 left of the
    // squares' column and H above the bottom, H being two thirds of a 10-point line.
    const QRect tile(0, 0, 160, 150);
    const double H = QFontMetricsF(QFont(QStringLiteral("Arial"), 10)).height() / 9 * 6;
    const QPointF centre((tile.right() - 15) - 0.5 * H, tile.bottom() - H);
    struct look {
        const char *what;
        int copies;
        bool selected;
        QColor badge;   // invalid: no badge
    } looks[] = {
        {"one copy, not selected: no badge", 1, false, QColor()},
        {"one copy, selected", 1, true, QColor(Qt::darkGreen)},
        {"three copies", 3, false, QColor(Qt::darkGreen)},
        {"no copies", 0, false, QColor(Qt::red)},
    };
    for (const look &l : looks) {
        SCOPED_TRACE(l.what);
        model->setCopies(0, l.copies);
        QImage img(tile.size(), QImage::Format_ARGB32);
        img.fill(QColor(220, 230, 230));
        QPainter p(&img);
        QStyleOptionViewItem option;
        option.rect = tile;
        option.decorationSize = QSize(135, 120);
        option.state = QStyle::State_Enabled | (l.selected ? QStyle::State_Selected : QStyle::State_None);
        delegate->paint(&p, option, model->index(0, 0));
        p.end();

        // The preview fills a centred box above the label, within the rounded tile.
        const QRect preview_box = colour_box(img, Qt::blue);
        ASSERT_FALSE(preview_box.isEmpty());
        EXPECT_NEAR((4 + (tile.right() - 19)) / 2.0, preview_box.center().x(), 1.0);
        EXPECT_GE(preview_box.top(), 4);
        EXPECT_LT(preview_box.bottom(), tile.bottom() - 10);

        for (QColor c : {QColor(Qt::darkGreen), QColor(Qt::red)}) {
            const QRect badge = colour_box(img, c);
            if (!l.badge.isValid() || c != l.badge) {
                EXPECT_TRUE(badge.isEmpty()) << c.name().toStdString();
                continue;
            }
            ASSERT_FALSE(badge.isEmpty());
            EXPECT_NEAR(centre.x(), badge.left() + badge.width() / 2.0, 1.5);
            EXPECT_NEAR(centre.y(), badge.top() + badge.height() / 2.0, 1.5);
            EXPECT_NEAR(2 * H, badge.width(), 2.5);
            // The number is white inside the circle.
            EXPECT_FALSE(colour_box(img.copy(badge), Qt::white).isEmpty());
        }
        // A selected tile shows its remove and add squares at the upper right.
        const QRect squares = colour_box(img.copy(tile.right() - 15, 0, 16, 40), QColor(0x2e, 0x8b, 0x3a));
        EXPECT_EQ(l.selected, !squares.isEmpty());
    }
}

TEST_F(main_thumbs_test, ARelayoutPlacesEachSourceAsOftenAsItsCopies)
{
    Main &m = blank_document();
    document &doc = m.composed();
    for (int n = 0; n < 3; n++)
        m.got_new_sourcepage(delivered(image_kind_file, n), n, 0, nullptr);
    thumbsModel *model = m.sourceStripModel();
    ASSERT_EQ(3, model->rowCount());
    model->setCopies(0, 2);
    model->setCopies(1, 0);   // left out
    model->setCopies(2, 1);
    m.on_relayout1Document();
    std::vector<int32_t> placed;
    for (const page *sheet : doc.pages)
        for (const page_element *e : sheet->elements)
            placed.push_back(e->img->index);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 2}), placed);
    EXPECT_EQ(3, m.sheetButtons().size());
    // The rows and their counts stay for the next relayout.
    EXPECT_EQ(3, model->rowCount());
    EXPECT_EQ(2, model->copiesAt(0));
}

TEST_F(main_thumbs_test, ClicksOnTheSquaresChangeTheCopiesAndSelectTheRow)
{
    Main &m = sheets(1);
    thumbsModel *model = m.sourceStripModel();
    sourceListView *view = m.form().thumbListView;
    view->resize(400, 400);
    m.mainWindow().resize(1200, 900);
    QPixmap preview(60, 80);
    preview.fill(Qt::blue);
    model->addSource(preview, QStringLiteral("Page 1"), 0, false);
    QApplication::processEvents();
    const QRect r = view->visualRect(model->index(0, 0));
    ASSERT_FALSE(r.isEmpty());
    const int h = 14;
    const QPoint lower(r.right() - 8, r.top() + h / 2), raise(r.right() - 8, r.top() + h + h / 2);
    struct click {
        QPoint at;
        int copies;
    } clicks[] = {
        {lower, 0},   // 1 → 0
        {lower, 0},   // the floor
        {raise, 1},   {raise, 2},
        {QPoint(r.center()), 2},   // the tile itself: no change
        {lower, 1},
    };
    for (const click &c : clicks) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(c.copies, model->copiesAt(0)) << c.at.x() << "," << c.at.y();
    }
    // The click went on to the view: the row is selected.
    EXPECT_TRUE(view->selectionModel()->isSelected(model->index(0, 0)));
}

// Sends a drag onto the view's viewport, entering then dropping: whether each was accepted.
std::pair<bool, bool> drag_and_drop(QWidget *viewport, QMimeData *data)
{
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

TEST_F(main_thumbs_test, DroppedFilesGoToTheRefineReaderByKind)
{
    Main &m = sheets(1);
    sourceListView *view = m.form().thumbListView;
    qf_test::load_recorder worker;
    using load = std::pair<std::string, int>;
    const std::string dir = env_->path("in");
    auto file = [&](const char *name) { return QUrl::fromLocalFile(QString::fromStdString(dir + "/" + name)); };
    struct drop {
        const char *what;
        QList<QUrl> urls;
        bool worker;
        bool entered, accepted;
        std::vector<load> loads;
    } drops[] = {
        {"an upper-case JPEG and a PDF", {file("Photo.JPG"), file("Paper.pdf")}, true, true, true,
         {{dir + "/Photo.JPG", 0}, {dir + "/Paper.pdf", 4096}}},
        {"every image and document suffix",
         {file("a.bmp"), file("b.jpeg"), file("c.TIFF"), file("d.tif"), file("e.png"), file("f.gif"),
          file("g.PS"), file("h.eps")},
         true, true, true,
         {{dir + "/a.bmp", 0}, {dir + "/b.jpeg", 0}, {dir + "/c.TIFF", 0}, {dir + "/d.tif", 0},
          {dir + "/e.png", 0}, {dir + "/f.gif", 0}, {dir + "/g.PS", 4096}, {dir + "/h.eps", 4096}}},
        {"a plain text file", {file("notes.txt")}, true, true, false, {}},
        {"a text file among pictures", {file("notes.txt"), file("x.png")}, true, true, true,
         {{dir + "/x.png", 0}}},
        {"no reader running", {file("Photo.jpg")}, false, true, false, {}},
        // Refused on entering, the drop never reaches the strip.
        {"a file that is not local first", {QUrl(QStringLiteral("https://example.org/a.jpg")), file("b.jpg")},
         true, false, false, {}},
    };
    for (const drop &d : drops) {
        SCOPED_TRACE(d.what);
        worker.loads.clear();
        view->refineWorker = d.worker ? &worker : nullptr;
        QMimeData data;
        data.setUrls(d.urls);
        const std::pair<bool, bool> taken = drag_and_drop(view->viewport(), &data);
        EXPECT_EQ(d.entered, taken.first);
        EXPECT_EQ(d.accepted, taken.second);
        // The loads are queued to the reader's thread: nothing has run yet.
        EXPECT_TRUE(worker.loads.empty());
        QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
        EXPECT_EQ(d.loads, worker.loads);
    }
    view->refineWorker = nullptr;

    // The strip's own item format may enter (and moves inside it); other data may not.
    QMimeData items, text;
    items.setData(QStringLiteral("application/x-dnditemdata"), QByteArray());
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent enter_items(QPoint(5, 5), Qt::CopyAction, &items, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter_items);
    EXPECT_TRUE(enter_items.isAccepted());
    QDragEnterEvent enter_text(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter_text);
    EXPECT_FALSE(enter_text.isAccepted());
}

TEST_F(main_thumbs_test, TheFirstSheetHasGapRowsAboveAndBelowAndRemovingRenumbers)
{
    Main &five = sheets(1);
    const int first = five.composed().pages[0]->serial;
    const std::string s0 = std::to_string(first);
    // Gap row 0 has no number or remove button; gap row 1 shows "1".
    EXPECT_EQ((std::vector<std::string>{"gap 0 hidden", "sheet " + s0, "gap 1 +del ->label"}), strip_dump(five));
    ASSERT_EQ(1, five.sheetButtons().size());
    EXPECT_EQ(2, five.insertButtons().size());
    const int thumb_height = five.composed().pages[0]->thumbHeight;
    ASSERT_GT(thumb_height, 0);
    EXPECT_EQ(QSize(135, thumb_height), five.sheetButtons()[0]->iconSize());
    EXPECT_EQ(five.sheetButtons()[0], five.form().thumbScrollArea->widget()->layout()->itemAt(1)->widget());

    add_sheets(five, 5);
    auto serial = [&](int n) { return std::to_string(five.composed().pages[n]->serial); };
    std::vector<std::string> want = {"gap 0 hidden"};
    for (int n = 0; n < 5; n++) {
        want.push_back("sheet " + serial(n));
        want.push_back("gap " + std::to_string(n + 1) + " +del ->label");
    }
    EXPECT_EQ(want, strip_dump(five));
    QWidget *content = five.form().thumbScrollArea->widget();
    EXPECT_EQ((thumb_height + 40) * 5 + 40, content->height());

    // Removing the button of sheet 2 of 5: the labels run 1 to 4 again, the buttons keep order.
    const std::string gone = serial(2);
    five.removePageFromThumbnails(2);
    free_page(five.composed().pages.takeAt(2));
    // The numbers follow at the next turn of the event loop, in one pass for every removal.
    QCoreApplication::sendPostedEvents();
    want = {"gap 0 hidden"};
    for (int n = 0; n < 4; n++) {
        want.push_back("sheet " + serial(n));
        want.push_back("gap " + std::to_string(n + 1) + " +del ->label");
    }
    EXPECT_EQ(want, strip_dump(five));
    EXPECT_EQ(4, five.sheetButtons().size());
    EXPECT_EQ(5, five.insertButtons().size());
    for (int n = 0; n < 5; n++)
        EXPECT_EQ(std::to_string(n), five.sheetNumberLabels()[n]->text().toStdString());
    EXPECT_EQ((thumb_height + 40) * 4 + 40, content->height());
    // Removing a sheet that has no button, or a negative one, changes nothing.
    five.removePageFromThumbnails(-1);
    EXPECT_EQ(want, strip_dump(five));

    // Cleared, gap row 0 stays; built again, the strip is as before.
    five.clearPageThumbnails();
    EXPECT_EQ((std::vector<std::string>{"gap 0 hidden"}), strip_dump(five));
    EXPECT_TRUE(five.sheetButtons().isEmpty());
    EXPECT_EQ(1, five.insertButtons().size());
    EXPECT_EQ(1, five.sheetNumberLabels().size());
    content = five.form().thumbScrollArea->widget();
    EXPECT_EQ(40, content->height());
    for (int n = 0; n < 4; n++)
        five.insertPageThumbnail(n);
    EXPECT_EQ(want, strip_dump(five));
    // The widgets taken out go with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(4, content->findChildren<QPushButton *>().size());
    EXPECT_EQ(10, content->findChildren<QToolButton *>().size());
}

TEST_F(main_thumbs_test, SheetButtonsAndTheArrowsPageThroughTheSheetsAndStopAtTheEnds)
{
    Main &m = sheets(1);
    document &doc = m.composed();
    // Sheets each with one picture: PDF pages placed as sheets, the first on the blank one.
    for (int n = 0; n < 4; n++)
        m.got_new_sourcepage(delivered(image_kind_pdf, n, 2), n, 0, nullptr);
    ASSERT_EQ(4, doc.pages.size());
    ASSERT_EQ(4, m.sheetButtons().size());

    // Table: the shown sheet, the button, the sheet shown then, whether it was shown anew.
    struct press {
        int from;
        const char *button;
        int to;
        bool anew;
    } presses[] = {
        {0, "button_prev", 0, false}, {0, "button_next", 1, true}, {3, "button_next", 3, false},
        {3, "button_last", 3, false}, {1, "button_last", 3, true}, {2, "button_first", 0, true},
        {0, "button_first", 0, true}, {3, "button_prev", 2, true},
    };
    for (const press &p : presses) {
        SCOPED_TRACE(std::string(p.button) + " from " + std::to_string(p.from));
        m.showSheet(p.from, true);
        const ImageItem *before = m.canvasItems().value(0);
        auto *button = m.mainWindow().findChild<QAbstractButton *>(QString::fromLatin1(p.button));
        ASSERT_NE(nullptr, button);
        button->click();
        EXPECT_EQ(p.to, m.shownPage());
        EXPECT_EQ(p.to, doc.currentPage);
        EXPECT_EQ(p.anew, m.canvasItems().value(0) != before);
        EXPECT_EQ("Page " + std::to_string(p.to + 1) + " / 4", m.form().label_pagenum->text().toStdString());
    }

    // A sheet's button shows its sheet, found by its number even after the order changed.
    m.showSheet(0, true);
    m.sheetButtons()[2]->click();
    EXPECT_EQ(2, m.shownPage());
    doc.pages.swapItemsAt(1, 2);
    m.sheetButtons()[2]->click();
    EXPECT_EQ(1, m.shownPage());
    // A button whose sheet is gone shows nothing else.
    doc.pages[3]->serial = 9999;
    m.sheetButtons()[3]->click();
    EXPECT_EQ(1, m.shownPage());
    // Past the end shows the last sheet.
    m.showSheet(17, true);
    EXPECT_EQ(3, m.shownPage());
}

// A picture of 2 x 2 inches whose preview has one colour in its top half and another below.
image *two_colour_picture(document &doc, QColor top, QColor bottom, bool alpha)
{
    auto *img = new image();
    img->kind = image_kind_file;
    img->pixmap = new QPixmap(20, 20);
    img->pixmap->fill(Qt::transparent);
    QPainter p(img->pixmap);
    p.fillRect(0, 0, 20, 10, top);
    p.fillRect(0, 10, 20, 10, bottom);
    p.end();
    img->baseWidth = img->baseHeight = 200;
    img->colourFlags = alpha ? 0x8 : 0;
    doc.append_image(img);
    return img;
}

page_element *place(page *sheet, image *img, double x, double y, int rotation, int z)
{
    auto *e = new page_element();
    e->img = img;
    e->pg = sheet;
    e->x = x;
    e->y = y;
    e->width = e->height = 200;
    e->cropWidth = e->cropHeight = 2;   // inches of the source
    e->rotation = rotation;
    e->z = z;
    sheet->elements.append(e);
    return e;
}

TEST_F(main_thumbs_test, SheetThumbnailsShowObjectsTurnedStackedAndMarginsWhite)
{
    Main &m = sheets(1);
    document &doc = m.composed();
    page *sheet = doc.pages[0];
    // A sheet of 10 x 10 inches with a 1 inch left margin, drawn 100 pixels square.
    sheet->width = sheet->height = 1000;
    sheet->left = 100;
    sheet->top = sheet->right = sheet->bottom = 0;
    image *red_blue = two_colour_picture(doc, Qt::red, Qt::blue, false);
    image *clear_green = two_colour_picture(doc, Qt::transparent, Qt::green, true);
    // Listed out of stacking order: the turned picture at the top, the transparent one above
    // a plain one, and a plain one half in the margin.
    place(sheet, red_blue, 300, 500, 0, 30);
    place(sheet, clear_green, 300, 500, 0, 40);
    place(sheet, red_blue, 600, 100, 90, 10);
    place(sheet, red_blue, 0, 700, 0, 20);
    QPixmap pm(100, 100);
    m.drawSheetThumbnail(pm, *sheet);
    const QImage img = pm.toImage();

    struct spot {
        const char *what;
        int x, y;
        QColor colour;
    } spots[] = {
        {"turned a quarter clockwise: the top half lies right", 75, 20, Qt::red},
        {"turned: the bottom half lies left", 65, 20, Qt::blue},
        {"a picture with alpha is drawn over white", 40, 55, Qt::white},
        {"its opaque half covers what lies beneath", 40, 65, Qt::green},
        {"the non-printable margin is white", 5, 75, Qt::white},
        {"the same picture beside the margin", 15, 75, Qt::red},
        {"beneath nothing the paper is white", 50, 95, Qt::white},
    };
    for (const spot &s : spots)
        EXPECT_EQ(s.colour.rgb(), img.pixelColor(s.x, s.y).rgb()) << s.what;
    // The sheet's elements are now in stacking order.
    std::vector<int32_t> zs;
    for (const page_element *e : sheet->elements)
        zs.push_back(e->z);
    EXPECT_EQ((std::vector<int32_t>{10, 20, 30, 40}), zs);

    // The sheet's button shows the same picture once redrawn.
    sheet->thumbWidth = sheet->thumbHeight = 100;
    m.redrawPageThumbnail(0);
    const QImage icon = m.sheetButtons()[0]->icon().pixmap(100, 100).toImage();
    EXPECT_EQ(QColor(Qt::red).rgb(), icon.pixelColor(75, 20).rgb());
    EXPECT_EQ(QColor(Qt::green).rgb(), icon.pixelColor(40, 65).rgb());
}

TEST_F(main_thumbs_test, ALandscapeSheetThumbnailKeepsEachPictureWhereItLiesTurnedHalfOrThreeQuarters)
{
    Main &m = sheets(1);
    document &doc = m.composed();
    page *sheet = doc.pages[0];
    // A landscape sheet of 10 x 5 inches with a 1 inch bottom margin, drawn 100 x 50 pixels.
    sheet->width = 1000;
    sheet->height = 500;
    sheet->bottom = 100;
    sheet->left = sheet->top = sheet->right = 0;
    image *red_blue = two_colour_picture(doc, Qt::red, Qt::blue, false);
    place(sheet, red_blue, 0, 0, 180, 10);
    place(sheet, red_blue, 300, 0, 270, 20);
    place(sheet, red_blue, 800, 300, 0, 30);
    sheet->thumbWidth = 100;
    sheet->thumbHeight = 50;
    m.redrawPageThumbnail(0);
    const QIcon icon = m.sheetButtons()[0]->icon();
    ASSERT_EQ(QSize(100, 50), icon.availableSizes().value(0));
    const QImage img = icon.pixmap(100, 50).toImage();
    ASSERT_EQ(QSize(100, 50), img.size());

    struct spot {
        const char *what;
        int x, y;
        QColor colour;
    } spots[] = {
        {"turned half way: the top half lies below", 10, 15, Qt::red},
        {"turned half way: the bottom half lies above", 10, 5, Qt::blue},
        {"turned three quarters: the top half lies left", 35, 10, Qt::red},
        {"turned three quarters: the bottom half lies right", 45, 10, Qt::blue},
        {"between the two the paper is white", 25, 10, Qt::white},
        {"upright at the lower right corner, above the margin", 90, 35, Qt::red},
        {"its bottom half lies in the margin, which is white", 90, 45, Qt::white},
        {"the middle of the sheet is white paper", 60, 25, Qt::white},
    };
    for (const spot &s : spots)
        EXPECT_EQ(s.colour.rgb(), img.pixelColor(s.x, s.y).rgb()) << s.what;
}

TEST_F(main_thumbs_test, TheInformationPanelDescribesTheSelectedSource)
{
    Main &m = sheets(1);
    document &doc = m.composed();
    struct source {
        int kind;
        int32_t flags, bits;
        const char *icc, *name;
        int page_index, source_page;
        const char *one, *two, *three;
    } sources[] = {
        {image_kind_file, 0x2 | 0x8 | 0x4, 16, "Coated", "", 0, 0, "Type: CMYK, 16bit+Alpha(pm)",
         "ICC Name: 'Coated'", "Size: 640x480 px"},
        {image_kind_file, 0, 8, "", "", 0, 0, "Type: RGB, 8bit", "ICC Name: ''", "Size: 640x480 px"},
        {image_kind_pdf, 0x2 | 0x1, 8, "", "<b>report</b>.pdf", 4, 0, "Document: <b>report</b>.pdf",
         "Page #5", "Color Space: CMYK+RGB"},
        {image_kind_pdf, 0x2, 8, "", "a.pdf", 0, 0, "Document: a.pdf", "Page #1", "Color Space: CMYK"},
        {image_kind_job, 0x8, 8, "", "", 0, 2, "PrintJob", "Page #3", "Color Space: RGB"},
        {image_kind_job, 0x2, 8, "sRGB IEC61966", "", 0, 0, "PrintJob", "Page #1",
         "ICC Profile: sRGB IEC61966"},
    };
    thumbsModel *model = m.sourceStripModel();
    for (const source &s : sources) {
        auto *img = new image();
        img->kind = s.kind;
        img->colourFlags = s.flags;
        img->bitsPerSample = s.bits;
        img->iccName = QString::fromLatin1(s.icc);
        img->sourceName = QString::fromLatin1(s.name);
        img->pageIndex = s.page_index;
        img->sourcePage = s.source_page;
        img->sourcePixelWidth = 640;
        img->sourcePixelHeight = 480;
        model->addSource(QPixmap(), QStringLiteral("x"), doc.append_image(img), s.kind == image_kind_file);
    }
    // A row naming an image that is not there.
    model->addSource(QPixmap(), QStringLiteral("gone"), 500, false);
    EXPECT_TRUE(m.form().frame_objinfo->isHidden());
    m.form().thumbListView->setCurrentIndex(model->index(model->rowCount() - 1, 0));
    EXPECT_TRUE(m.form().frame_objinfo->isHidden());

    const int first = model->rowCount() - 1 - (int)(sizeof(sources) / sizeof(sources[0]));
    for (int n = 0; n < (int)(sizeof(sources) / sizeof(sources[0])); n++) {
        const source &s = sources[n];
        SCOPED_TRACE(s.one);
        // Selecting the row fills the panel.
        m.form().thumbListView->setCurrentIndex(model->index(first + n, 0));
        EXPECT_EQ(s.one, m.form().label_objinfo1->text().toStdString());
        EXPECT_EQ(s.two, m.form().label_objinfo2->text().toStdString());
        EXPECT_EQ(s.three, m.form().label_objinfo3->text().toStdString());
        EXPECT_FALSE(m.form().frame_objinfo->isHidden());
    }
    // Names from documents are text, never markup.
    EXPECT_EQ(Qt::PlainText, m.form().label_objinfo1->textFormat());

    // The arrow button folds the panel's text and opens it again.
    QWidget *text = m.form().frame_thumbInfo;
    const QImage closed = QIcon(QStringLiteral(":/img/category-arrow-closed.svg")).pixmap(16, 16).toImage();
    const QImage open = QIcon(QStringLiteral(":/img/category-arrow-open.svg")).pixmap(16, 16).toImage();
    ASSERT_NE(closed, open);
    for (bool hidden : {true, false, true}) {
        m.form().but_thumbInfo->click();
        EXPECT_EQ(hidden, text->isHidden());
        EXPECT_EQ(hidden ? closed : open, m.form().but_thumbInfo->icon().pixmap(16, 16).toImage());
    }
}

} // namespace

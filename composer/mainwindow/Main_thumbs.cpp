// Main: the two strips beside the page view: the sheet strip with a button per sheet between
// gap rows that insert and remove sheets, the sheet thumbnails, and the object information
// panel of the source strip.
#include "mainwindow/Main.h"

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/thumbsModel.h"
#include "mainwindow/tool_button_style.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVector>
#include <algorithm>

namespace {

// The sheet commands that the gap rows' buttons run, connected by signature.
const char insert_slot[] = "on_newPage_clicked()";
const char remove_slot[] = "on_button_removepage_clicked()";

// Pixels a sheet button's row adds to its thumbnail height, and the strip adds below.
constexpr int strip_row_extra = 40;

QToolButton *gap_button(const char *icon)
{
    auto *b = new QToolButton();
    b->setFixedSize(20, 20);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setStyleSheet(QString::fromLatin1(tool_button_style));
    return b;
}

// Deletes the widgets of removed strip rows when it is deleted itself, by the event loop as
// deleteLater() would delete each of them (the button that asked for the removal may still be
// in its click). The strip does not look for them among its rows as they go, which it does
// for every widget its content loses (a search of the whole strip each): they have left its
// rows already.
class strip_leftovers : public QObject {
public:
    // A child of owner, so that it goes with it at the latest.
    strip_leftovers(QLayout *strip, QObject *owner) : QObject(owner), strip_(strip) {}
    ~strip_leftovers() override
    {
        if (strip_)
            strip_->setEnabled(false);
        for (const QPointer<QWidget> &w : widgets_)
            delete w.data();
        if (strip_)
            strip_->setEnabled(true);
    }
    // Takes a layout item out of use with every nested layout, its widgets hidden and kept
    // for deletion.
    void take(QLayoutItem *item)
    {
        if (!item)
            return;
        if (QLayout *nested = item->layout())
            while (QLayoutItem *child = nested->takeAt(0))
                take(child);
        if (QWidget *w = item->widget()) {
            w->hide();
            widgets_.append(w);
        }
        delete item;
    }

    // True for the strip it was made for.
    bool serves(const QLayout *strip) const { return strip_ == strip; }

private:
    QPointer<QLayout> strip_;
    QVector<QPointer<QWidget>> widgets_;
};

// The target rectangle in the painter's frame turned by rotation degrees that lands on
// (x, y, w, h) of the unturned frame.
QRectF turned_target(int32_t rotation, double x, double y, double w, double h)
{
    switch (rotation) {
    case 90: return QRectF(y, -x - w, h, w);
    case 180: return QRectF(-x - w, -y - h, w, h);
    case 270: return QRectF(-y - h, x, h, w);
    default: return QRectF(x, y, w, h);
    }
}

// Image colour flags: CMYK data, a premultiplied picture, an alpha channel.
constexpr int32_t colour_cmyk = 0x2;
constexpr int32_t colour_premultiplied = 0x4;
constexpr int32_t colour_alpha = 0x8;
constexpr int32_t colour_rgb_parts = 0x1 | colour_alpha;

} // namespace

const char tool_button_style[] =
    "QToolButton { padding: 3; border: 0; border-radius: 4px; } QToolButton:hover { "
    "background-color: #fff; }QToolButton:pressed { background-color: #ccc; }QToolButton:checked "
    "{ background-color: #ccc; }";

void Main::newSheetStripContent()
{
    if (QWidget *old = ui.thumbScrollArea->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto *content = new QFrame();
    auto *strip = new QVBoxLayout(content);
    strip->setSpacing(0);
    content->setMinimumSize(100, 100);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui.thumbScrollArea->setWidget(content);
}

QVBoxLayout *Main::sheetStripLayout() const
{
    QWidget *content = ui.thumbScrollArea->widget();
    return content ? qobject_cast<QVBoxLayout *>(content->layout()) : nullptr;
}

void Main::setSheetStripHeight(int thumbHeight)
{
    if (QWidget *content = ui.thumbScrollArea->widget())
        content->setFixedHeight((thumbHeight + strip_row_extra) * pageButtons.size() + strip_row_extra);
}

void Main::drawSheetThumbnail(QPixmap &pixmap, page &sheet)
{
    if (pixmap.isNull())
        return;
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double W = pixmap.width(), H = pixmap.height();
    if (sheet.width <= 0 || sheet.height <= 0)
        return;
    std::sort(sheet.elements.begin(), sheet.elements.end(), page_element::compareZ);
    for (page_element *e : sheet.elements) {
        if (!e)
            continue;
        e->refresh_image_resolution();
        const image *img = e->img;
        if (!img || !img->pixmap || img->baseWidth <= 0 || img->baseHeight <= 0)
            continue;
        const double x = W * e->x / sheet.width, y = H * e->y / sheet.height;
        const double w = W * e->width / sheet.width, h = H * e->height / sheet.height;
        const double px = img->pixmap->width() * 100.0 / img->baseWidth;
        const double py = img->pixmap->height() * 100.0 / img->baseHeight;
        if (img->colourFlags & colour_alpha) {
            p.fillRect(QRectF(x, y, w, h), Qt::white);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            p.setCompositionMode(QPainter::CompositionMode_Source);
        }
        p.rotate(e->rotation);
        p.drawPixmap(turned_target(e->rotation, x, y, w, h), *img->pixmap,
                     QRectF(px * e->cropLeft, py * e->cropTop, px * e->cropWidth, py * e->cropHeight));
        p.rotate(360 - e->rotation);
    }
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::white);
    p.setBrush(Qt::white);
    const double l = W * sheet.left / sheet.width, t = H * sheet.top / sheet.height;
    const double r = W * sheet.right / sheet.width, b = H * sheet.bottom / sheet.height;
    if (sheet.left != 0)
        p.drawRect(QRectF(0, 0, l, H));
    if (sheet.top != 0)
        p.drawRect(QRectF(0, 0, W, t));
    if (sheet.right != 0)
        p.drawRect(QRectF(W - r, 0, r, H));
    if (sheet.bottom != 0)
        p.drawRect(QRectF(0, H - b, W, b));
}

void Main::addPageThumbnail(int index, bool addSourceRow, bool addButton)
{
    QVBoxLayout *strip = sheetStripLayout();
    if (!strip || index < 0 || index >= doc.pages.size())
        return;
    page *sheet = doc.pages[index];
    QPixmap pm(std::max(0, sheet->thumbWidth), std::max(0, sheet->thumbHeight));
    drawSheetThumbnail(pm, *sheet);
    if (addSourceRow && !sheet->elements.isEmpty())
        addSourceThumbnail(sheet->elements.first());
    if (plusButtons.isEmpty()) {
        zoomFullPage();
        addPlusButton(0);
    } else if (!addButton) {
        return;
    }
    // A sheet past the buttons there are gets the next one.
    const int slot = std::min(index, (int)pageButtons.size());
    auto *button = new QPushButton();
    button->setFlat(true);
    button->setIcon(QIcon(pm));
    button->setIconSize(pm.size());
    button->setProperty("pagepoint", sheet->serial);
    connect(button, &QPushButton::clicked, this, &Main::on_thumb_clicked);
    pageButtons.insert(slot, button);
    if (QWidget *content = ui.thumbScrollArea->widget())
        content->setFixedHeight((pm.height() + strip_row_extra) * doc.pages.size() + strip_row_extra);
    strip->insertWidget(std::min(2 * slot + 1, strip->count()), button);
    // Shown at once, not by the strip's next turn of the event loop: in a strip filled while
    // it is hidden that lays nothing out.
    button->show();
    addPlusButton(slot + 1);
    strip->update();
}

void Main::insertPageThumbnail(int index)
{
    addPageThumbnail(index, false, true);
}

void Main::addPlusButton(int pageno)
{
    QVBoxLayout *strip = sheetStripLayout();
    if (!strip || pageno < 0)
        return;
    pageno = std::min(pageno, (int)plusButtons.size());
    QToolButton *insert = gap_button(":/img/page-add.png");
    auto *insert_box = new QHBoxLayout();
    insert_box->setContentsMargins(0, 0, 14, 0);
    insert_box->addWidget(insert);
    insert_box->addStretch();
    auto *row = new QHBoxLayout();
    row->addLayout(insert_box, 2);

    // The number and the remove button of the sheet above the gap.
    auto *label = new QLabel(QString::number(pageno));
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(g, QPalette::Window, QColor(200, 200, 200));
    label->setPalette(palette);
    QToolButton *remove = gap_button(":/img/page-trash.png");
    auto *number_box = new QHBoxLayout();
    number_box->setContentsMargins(0, 0, 6, 0);
    number_box->addWidget(label);
    number_box->addWidget(remove);
    auto *column = new QVBoxLayout();
    column->addLayout(number_box);
    column->addStretch();
    column->setContentsMargins(14, 0, 8, 5);
    row->addLayout(column, 2);
    label->setProperty("delbutton", QVariant::fromValue<QObject *>(remove));
    if (pageno > 0) {
        remove->setProperty("numLabel", QVariant::fromValue<QObject *>(label));
    } else {
        // Nothing lies above the first sheet.
        label->hide();
        remove->hide();
    }

    strip->insertLayout(std::min(2 * pageno, strip->count()), row);
    insert->show();
    if (pageno > 0) {
        label->show();
        remove->show();
    }
    if (metaObject()->indexOfSlot(insert_slot) >= 0)
        connect(insert, SIGNAL(clicked()), this, SLOT(on_newPage_clicked()));
    if (metaObject()->indexOfSlot(remove_slot) >= 0)
        connect(remove, SIGNAL(clicked()), this, SLOT(on_button_removepage_clicked()));
    plusButtons.insert(pageno, insert);
    pageNumberLabels.insert(pageno, label);
    strip->setAlignment(insert, Qt::AlignHCenter);
}

void Main::removePageFromThumbnails(int index)
{
    QVBoxLayout *strip = sheetStripLayout();
    if (!strip || index < 0)
        return;
    if (2 * index + 1 < strip->count())
        discardStripItem(2 * index + 1);
    if (index < pageButtons.size())
        pageButtons.removeAt(index);
    if (2 * index + 1 < strip->count())
        discardStripItem(2 * index + 1);
    if (index + 1 < plusButtons.size())
        plusButtons.removeAt(index + 1);
    if (index + 1 < pageNumberLabels.size())
        pageNumberLabels.removeAt(index + 1);
    settleSheetStripLater(index);
}

void Main::clearPageThumbnails()
{
    // The whole content goes at once (taking its widgets out one by one costs a search of
    // its children each); gap row 0 is made again, as if the first button had been removed
    // as often as there are buttons.
    const bool gap = !plusButtons.isEmpty();
    newSheetStripContent();
    // The new content stays hidden while the strip is filled again: every widget shown into a
    // visible strip would lay out all the others. Showing a sheet shows it, as does the next
    // turn of the event loop at the latest.
    QWidget *content = ui.thumbScrollArea->widget();
    content->hide();
    QTimer::singleShot(0, content, &QWidget::show);
    pageButtons.clear();
    plusButtons.clear();
    pageNumberLabels.clear();
    if (gap)
        addPlusButton(0);
    setSheetStripHeight(0);
}

void Main::discardStripItem(int at)
{
    QVBoxLayout *strip = sheetStripLayout();
    if (!strip)
        return;
    // One collector for all the removals from this strip until the event loop turns.
    auto *leftovers = static_cast<strip_leftovers *>(stripLeftovers.data());
    if (!leftovers || !leftovers->serves(strip)) {
        leftovers = new strip_leftovers(strip, this);
        leftovers->deleteLater();
        stripLeftovers = leftovers;
    }
    leftovers->take(strip->takeAt(at));
}

void Main::settleSheetStripLater(int from)
{
    // Each removal would set every label after it and lay the whole strip out again: the
    // removals at the front, one by one, cost the square of the sheets.
    const bool pending = labelsRenumberFrom >= 0;
    labelsRenumberFrom = pending ? std::min(labelsRenumberFrom, from) : from;
    if (pending)
        return;
    QTimer::singleShot(0, this, [this] {
        const int first = labelsRenumberFrom;
        labelsRenumberFrom = -1;
        renumberPageLabels(first);
        setSheetStripHeight(doc.pages.isEmpty() ? 0 : doc.pages.first()->thumbHeight);
    });
}

void Main::renumberPageLabels(int from)
{
    for (int n = std::max(0, from + 1); n < pageNumberLabels.size(); n++)
        pageNumberLabels[n]->setText(QString::number(n));
}

void Main::redrawPageThumbnail(int index)
{
    if (index < 0 || index >= doc.pages.size() || index >= pageButtons.size())
        return;
    page *sheet = doc.pages[index];
    QPixmap pm(std::max(0, sheet->thumbWidth), std::max(0, sheet->thumbHeight));
    drawSheetThumbnail(pm, *sheet);
    pageButtons[index]->setIcon(QIcon(pm));
}

void Main::redrawShownPageThumbnail()
{
    redrawPageThumbnail(currentPage);
}

void Main::on_thumb_clicked()
{
    const QObject *button = sender();
    if (!button)
        return;
    const QVariant point = button->property("pagepoint");
    bool ok = false;
    const int serial = point.toInt(&ok);
    if (!point.isValid() || !ok)
        return;
    const QList<page *> pages = doc.pages;
    for (int n = 0; n < pages.size(); n++)
        if (pages[n]->serial == serial) {
            showSheet(n, true);
            return;
        }
}

void Main::on_but_toggleThumbInfo()
{
    const bool open = ui.frame_thumbInfo->isHidden();
    ui.frame_thumbInfo->setVisible(open);
    ui.but_thumbInfo->setIcon(QIcon(open ? QStringLiteral(":/img/category-arrow-open.svg")
                                         : QStringLiteral(":/img/category-arrow-closed.svg")));
}

void Main::on_thumbsSelectionChanged(const QItemSelection &selected)
{
    const QModelIndexList indexes = selected.indexes();
    if (!indexes.isEmpty())
        on_thumbsListView_activated(indexes.first());
}

void Main::on_thumbsListView_activated(const QModelIndex &index)
{
    if (!thumbModel || !index.isValid())
        return;
    const image *img = doc.image_at(thumbModel->imageIndexAt(index.row()));
    if (!img)
        return;
    QString first, second, third;
    const int32_t f = img->colourFlags;
    if (img->kind == image_kind_file) {
        first = tr("Type") + QStringLiteral(": %1, %2bit%3%4")
                                 .arg(f & colour_cmyk ? QStringLiteral("CMYK") : QStringLiteral("RGB"))
                                 .arg(img->bitsPerSample)
                                 .arg(f & colour_alpha ? QStringLiteral("+Alpha") : QString())
                                 .arg(f & colour_premultiplied ? QStringLiteral("(pm)") : QString());
        second = tr("ICC Name") + QStringLiteral(": '%1'").arg(img->iccName);
        third = tr("Size") +
                QStringLiteral(": %1x%2 px").arg(img->sourcePixelWidth).arg(img->sourcePixelHeight);
    } else {
        if (img->kind == image_kind_pdf) {
            first = tr("Document") + QStringLiteral(": %1").arg(img->sourceName);
            second = tr("Page") + QStringLiteral(" #%1").arg(img->pageIndex + 1);
        } else {
            first = tr("PrintJob");
            second = tr("Page") + QStringLiteral(" #%1").arg(img->sourcePage + 1);
        }
        if (!img->iccName.isEmpty()) {
            third = tr("ICC Profile") + QStringLiteral(": %1").arg(img->iccName);
        } else {
            const QString space = !(f & colour_cmyk)       ? QStringLiteral("RGB")
                                  : (f & colour_rgb_parts) ? QStringLiteral("CMYK+RGB")
                                                           : QStringLiteral("CMYK");
            third = tr("Color Space") + QStringLiteral(": %1").arg(space);
        }
    }
    // Names from files and documents are shown as they are, never as markup.
    for (QLabel *label : {ui.label_objinfo1, ui.label_objinfo2, ui.label_objinfo3})
        label->setTextFormat(Qt::PlainText);
    ui.label_objinfo1->setText(first);
    ui.label_objinfo2->setText(second);
    ui.label_objinfo3->setText(third);
    ui.frame_objinfo->show();
}

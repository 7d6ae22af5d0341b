// The source strip's painter and its copy-count squares.
#include "mainwindow/MyListItemDelegate.h"

#include "mainwindow/thumbsModel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// The badge's number gets smaller from two and from three digits on.
struct badge_font_row {
    int below;   // for counts below this
    int points;
};
// The bounds must rise from row to row, because the first one above the count wins.
const badge_font_row badge_fonts[] = {{10, 11}, {100, 9}};
constexpr int badge_font_wide = 8;

// The icon of a name, twice as large for a view of high pixel density.
QPixmap strip_icon(const char *name, const QListView *view)
{
    const bool dense = view && view->devicePixelRatioF() > 1;
    QPixmap pm(QStringLiteral(":/img/%1%2.png").arg(QLatin1String(name),
                                                    dense ? QStringLiteral("@2x") : QString()));
    // With the ratio set, a 32 pixel high image counts as 16 units when drawn, which is why paint
    // and editorEvent divide its height by the ratio.
    if (dense)
        pm.setDevicePixelRatio(2.0);
    return pm;
}

const thumbsModel *strip_model(const QModelIndex &index)
{
    return qobject_cast<const thumbsModel *>(index.model());
}

} // namespace

// Walks the rows in order: 9 copies give 11 points, 10 give 9, and 100 match no row and get 8.
int copy_badge_point_size(int copies)
{
    for (const badge_font_row &r : badge_fonts)
        if (copies < r.below)
            return r.points;
    return badge_font_wide;
}

MyListItemDelegate::MyListItemDelegate(QListView *v, QObject *parent)
    : QStyledItemDelegate(parent), view(v), deletePixmap(strip_icon("page-delete", v)),
      addPixmap(strip_icon("page-add", v))
{
}

void MyListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    QFont font = index.data(Qt::FontRole).value<QFont>();
    font.setPixelSize(10);
    const QFontMetrics m(font);
    const QString label = index.data(Qt::DisplayRole).toString();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();

    QSize size = icon.actualSize(option.decorationSize);
    // Keeps 30 units of width free beside the icon, and 1.1 label lines plus 14 units of height
    // for the text. The icon keeps its proportions: with L = 0 and R = 129 it is at most 99 wide.
    size.scale(R - L - 30, (int)((B - T + 1) - 1.1 * m.height() - 14), Qt::KeepAspectRatio);

    const QRect box(QPoint(L + 4, T + 4), QPoint(R - 19, B - 4));
    // Centres the icon in the box: with L = 0 and R = 129 the box spans 4 to 110, 107 columns, so
    // an icon 99 wide starts at 4 + 8 / 2 = 8.
    const int icon_left = L + 4 + ((R - 19) - (L + 4) + 1 - size.width()) / 2;
    const int icon_top =
        T + 4 + std::max(0, (int)(((B - T + 1 - size.height()) - 1.1 * m.height() - 12) * 0.5 + 2));
    const QRect icon_rect(icon_left, icon_top, size.width(), size.height());
    const QRect text_rect(QPoint(L + 4, icon_rect.bottom()), QPoint(R - 19, B - 4));

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setFont(font);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    painter->fillPath(rounded, QColor(Qt::lightGray));
    painter->drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, label);
    painter->fillRect(icon_rect, Qt::white);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawPixmap(icon_rect, icon.pixmap(size, QIcon::Normal, QIcon::Off));

    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QPen(Qt::black, 2) : QPen(Qt::darkGray));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(rounded);

    // The add square sits right under the remove square. editorEvent repeats this stacking for its
    // hit areas, so both must change together.
    if (selected) {
        painter->drawPixmap(R - 15, T, deletePixmap);
        painter->drawPixmap(R - 15, T + (int)(deletePixmap.height() / deletePixmap.devicePixelRatio()),
                            addPixmap);
    }

    const thumbsModel *model = strip_model(index);
    const int n = model ? model->copiesAt(index.row()) : 1;
    // A count of one shows its badge only while the tile is selected; a count of 0 shows in red
    // even when it is not.
    if (n != 1 || selected) {
        const QColor colour = n >= 1 ? QColor(Qt::darkGreen) : QColor(Qt::red);
        // H is the radius, two thirds of the font height. The centre lies H above B, so the circle
        // ends at the tile's bottom edge.
        const double H = QFontMetricsF(QFont(QStringLiteral("Arial"), 10)).height() / 9 * 6;
        painter->setPen(QPen(Qt::white));
        painter->setBrush(colour);
        painter->drawEllipse(QPointF((R - 15) - 0.5 * H, B - H), H, H);
        const QFont digits(QStringLiteral("Arial"), copy_badge_point_size(n));
        const QFontMetricsF dm(digits);
        const QString text = QString::number(n);
        const double w = dm.horizontalAdvance(text), h = dm.height();
        painter->setFont(digits);
        // drawText takes the left end of the baseline, so the number goes back by half its width
        // and down by half its height, less h / 5.5 because the baseline lies above the bottom of
        // the line.
        painter->drawText(QPointF((int)((R - 15) - 0.5 * H) - 0.5 * w, (int)(B - H) + 0.5 * h - h / 5.5),
                          text);
    }
    painter->restore();
}

QSize MyListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return view ? view->iconSize() : option.decorationSize;
}

bool MyListItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    auto *strip = qobject_cast<thumbsModel *>(model);
    if (strip && index.isValid() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A quick second click arrives as a double click instead of a press, so counting both lets
        // two fast clicks change the count by two.
        const QPoint at = static_cast<QMouseEvent *>(event)->pos();
        const QRect item = view ? view->visualRect(index) : option.rect;
        const int R = item.right(), T = item.top();
        const int h = (int)(deletePixmap.height() / deletePixmap.devicePixelRatio());
        // Both areas are h by h: with h = 16 they cover columns R - 14 to R + 1, with rows T to T
        // + 15 for lower and T + 16 to T + 31 for raise.
        const QRect lower(QPoint(R - 14, T), QPoint(R - 15 + h, T + h - 1));
        const QRect raise(QPoint(R - 14, T + h), QPoint(R - 15 + h, T + 2 * h - 1));
        const int row = index.row();
        if (lower.contains(at) && strip->copiesAt(row) > 0)
            strip->setCopies(row, strip->copiesAt(row) - 1);
        else if (raise.contains(at))
            strip->setCopies(row, strip->copiesAt(row) + 1);
    }
    return false;
}

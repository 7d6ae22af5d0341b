// One ink level bar of the print monitor: the filled part in the ink's colour, two pixels in
// from the frame's sides and top, three from its bottom.
#include "sources/inkframe.h"

#include <QCoreApplication>
#include <QPainter>

#include "sources/monitor_inks.h"

inkframe::inkframe() : QFrame(nullptr) {}

void inkframe::setLevel(int32_t percent)
{
    level_ = percent;
    const monitor_ink *ink = monitor_ink_by_id(ink_);
    const char *name = ink ? ink_colour_name(ink->colour_id) : nullptr;
    const QString shown = name ? QCoreApplication::translate("inkframe", name)
                               : QStringLiteral("Color");
    setToolTip(QStringLiteral("%1 = %2%").arg(shown).arg(level_));
}

void inkframe::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const int h = height();
    const int w = width();
    const int filled = level_ * h / 100;
    if (filled <= 0 || w <= 0)
        return;
    const monitor_ink *ink = monitor_ink_by_id(ink_);
    const QColor colour = ink ? QColor(ink->red >> 8, ink->green >> 8, ink->blue >> 8)
                              : QColor(Qt::white);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Corners (2, h - filled + 2) and (w - 3, h - 3), both inside the fill.
    painter.drawRect(QRect(QPoint(2, h - filled + 2), QPoint(w - 3, h - 3)));
}

// The editor view's ruler: shading of the paper's stretch, the three tick passes with numbers
// at the 10-step marks, and the pointer line.
#include "editor/QDRuler.h"

#include "editor/ruler_ticks.h"

#include <QMouseEvent>
#include <QPainter>

// Paints a ruler strip from a handful of values held in members: the setters store a value and
// schedule a repaint, and paintEvent derives the whole picture from them. The paper's origin and
// length give the white stretch, while origin, unit and zoom give the ticks. The pointer position
// arrives from the ruler's own mouse moves, from a global position or from the view, and the last
// one to arrive wins. No order of calls is needed between the setters, as Qt merges pending
// updates into one paint.
QDRuler::QDRuler(int32_t orientation, QWidget *parent) : QWidget(parent), orientation_(orientation)
{
    // Without this, Qt would deliver mouse moves only while a button is held, and the pointer line
    // would stand still.
    setAttribute(Qt::WA_MouseTracking);
    QFont font(QStringLiteral("Courier"), 9, QFont::Normal, false);
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    setFont(font);
}

QDRuler::~QDRuler() = default;

QSize QDRuler::minimumSizeHint() const { return QSize(thickness, thickness); }

void QDRuler::setOrigin(double origin)
{
    if (origin_ != origin) {
        origin_ = origin;
        update();
    }
}

void QDRuler::setLength(double length)
{
    if (length_ != length) {
        length_ = length;
        update();
    }
}

void QDRuler::setRulerUnit(double rulerUnit)
{
    if (rulerUnit_ != rulerUnit) {
        rulerUnit_ = rulerUnit;
        update();
    }
}

void QDRuler::setRulerZoom(double rulerZoom)
{
    if (rulerZoom_ != rulerZoom) {
        rulerZoom_ = rulerZoom;
        update();
    }
}

void QDRuler::setCursorPos(const QPoint cursorPos)
{
    cursorPos_ = mapFromGlobal(cursorPos) + QPoint(thickness, thickness);
    update();
}

// Only the drawing of the line is switched. Positions are still recorded while it is hidden, so it
// reappears at the latest one.
void QDRuler::setMouseTrack(const bool track)
{
    if (mouseTracking_ != track) {
        mouseTracking_ = track;
        update();
    }
}

void QDRuler::extMouseMoveEvent(QPoint pos)
{
    cursorPos_ = pos;
    update();
}

void QDRuler::mouseMoveEvent(QMouseEvent *event)
{
    cursorPos_ = event->pos();
    update();
    // The base handler ignores the event, which lets it travel on to the parent widget.
    QWidget::mouseMoveEvent(event);
}

void QDRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // High-quality antialiasing has no effect on the raster engine; lines stay crisp.
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Width 0 makes a cosmetic pen, one device pixel wide under any transform.
    painter.setPen(QPen(QBrush(Qt::black), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    const bool horiz = orientation_ == horizontal;
    const QRectF r = rect();
    const int32_t extent = horiz ? width() : height();
    const int32_t t = horiz ? height() : width();

    // The paper's stretch in white, the rest light grey, across the whole thickness.
    const ruler_stretch paper = ruler_paper_stretch(origin_, length_, extent);
    const QColor grey(225, 225, 225);
    auto fill = [&](int32_t from, int32_t to, const QColor &colour) {
        // A stretch is empty when the paper starts at or before the ruler's edge or reaches its
        // end, so nothing is filled for it.
        if (to <= from)
            return;
        painter.fillRect(horiz ? QRectF(from, r.y(), to - from, r.height())
                               : QRectF(r.x(), from, r.width(), to - from),
                         colour);
    };
    fill(0, paper.start, grey);
    fill(paper.start, paper.end, Qt::white);
    fill(paper.end, extent, grey);

    // Ticks at every step, every 5 steps and, numbered, every 10 steps.
    const double first = horiz ? r.x() : r.y();
    const double last = first + (horiz ? r.width() : r.height());
    auto pass = [&](double step, double offset) {
        // Tick distance in pixels is zoom times step times unit: with zoom 20 and unit 1 the three
        // passes step by 20, 100 and 200 pixels.
        const ruler_pass p{origin_, first, last, rulerZoom_ * step * rulerUnit_, offset, t,
                           drawText_};
        ruler_tick_pass(p, [&](const ruler_mark &m) {
            const QPointF from = horiz ? QPointF(m.position, r.y() + m.start)
                                       : QPointF(r.x() + m.start, m.position);
            const QPointF to = horiz ? QPointF(m.position, r.y() + r.height())
                                     : QPointF(r.x() + r.width(), m.position);
            painter.drawLine(from, to);
            if (m.labelled && drawText_) {
                const QPoint at(static_cast<int>(from.x() + 1),
                                static_cast<int>(from.y() + (horiz ? 10 : -2)));
                painter.drawText(at, QString::number(m.number));
            }
        });
    };
    // The passes run from fine to coarse, so longer ticks are drawn over shorter ones at shared
    // marks. At thickness 35 the offsets are 17.5, 8.75 and 0.
    pass(1, t / 2.0);
    pass(5, t / 4.0);
    // Each pass reads this member when it starts, so it must be set before the 10-step pass and
    // cleared after it, or the next paint would number the finer ticks too.
    drawText_ = true;
    pass(10, 0);
    drawText_ = false;

    // The pointer line.
    painter.setOpacity(0.4);
    if (mouseTracking_) {
        const QPen saved = painter.pen();
        painter.setPen(QPen(Qt::red, 0, Qt::SolidLine));
        if (horiz)
            painter.drawLine(QPointF(cursorPos_.x(), r.top()), QPointF(cursorPos_.x(), r.bottom()));
        else
            painter.drawLine(QPointF(r.left(), cursorPos_.y()), QPointF(r.right(), cursorPos_.y()));
        painter.setPen(saved);
    }
    // Full opacity has to return before the edge is drawn, or the edge would be as faint as the
    // pointer line.
    painter.setOpacity(1.0);

    // The edge next to the view.
    painter.setPen(QPen(Qt::black, 2));
    if (horiz)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    else
        painter.drawLine(r.topRight(), r.bottomRight());
}

// The ruler strip along the top or the left edge of the editor view: the paper's stretch in
// white, ticks at 1, 5 and 10 steps numbered from the paper's corner, and the pointer line.
#ifndef QF_EDITOR_QDRULER_H
#define QF_EDITOR_QDRULER_H

#include <QPoint>
#include <QWidget>
#include <cstdint>

class QDRuler : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double origin READ origin WRITE setOrigin)
    Q_PROPERTY(double length READ length WRITE setLength)
    Q_PROPERTY(double rulerUnit READ rulerUnit WRITE setRulerUnit)
    Q_PROPERTY(double rulerZoom READ rulerZoom WRITE setRulerZoom)

public:
    // Orientations.
    static constexpr int32_t horizontal = 0;
    static constexpr int32_t vertical = 1;
    // Thickness the view gives its rulers, in pixels.
    static constexpr int thickness = 35;

    // A ruler of orientation 0 (horizontal) or 1 (vertical) on the parent.
    QDRuler(int32_t orientation, QWidget *parent);
    ~QDRuler() override;

    // The ruler's current values.
    double origin() const { return origin_; }
    double length() const { return length_; }
    double rulerUnit() const { return rulerUnit_; }
    double rulerZoom() const { return rulerZoom_; }
    int32_t orientation() const { return orientation_; }
    QPoint cursorPos() const { return cursorPos_; }
    bool mouseTrack() const { return mouseTracking_; }

    // Room the ruler asks for: its thickness both ways.
    QSize minimumSizeHint() const override;

public slots:
    // Ruler pixel of the paper's top-left corner; repaints when it changes.
    void setOrigin(double origin);
    // The paper's extent along the ruler in pixels; repaints when it changes.
    void setLength(double length);
    // Unit multiplier of a tick step; repaints when it changes.
    void setRulerUnit(double rulerUnit);
    // Pixels per tick step; repaints when it changes.
    void setRulerZoom(double rulerZoom);
    // Marks the pointer at a global position.
    void setCursorPos(const QPoint cursorPos);
    // Shows or hides the pointer line; repaints when it changes.
    void setMouseTrack(const bool track);
    // Marks the pointer at a position of the view (equal to the ruler's along the ruler).
    void extMouseMoveEvent(QPoint pos);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int32_t orientation_;
    double origin_ = 0;
    double length_ = 100;
    double rulerUnit_ = 1.0;
    double rulerZoom_ = 1.0;
    QPoint cursorPos_;
    bool mouseTracking_ = true;
    bool drawText_ = false;
};

#endif

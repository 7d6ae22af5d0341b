// The editor view: the page canvas between a horizontal and a vertical ruler, kept in step
// with scrolling, zooming, resizing and turning, and the drops of pages and files.
#ifndef QF_EDITOR_FIGUREEDITOR_H
#define QF_EDITOR_FIGUREEDITOR_H

#include <QGraphicsView>
#include <cstdint>

class QLabel;
class QDRuler;
class ImageItem;
class HandleItem;

class FigureEditor : public QGraphicsView {
    Q_OBJECT

public:
    // Width of the rulers and the corner label, in pixels.
    static constexpr int rulerThickness = 35;

    // A view of the scene on the parent, with the object name and window flags given.
    FigureEditor(QGraphicsScene *scene, QWidget *parent = nullptr, const char *name = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~FigureEditor() override;

    // Shows or hides both rulers and the corner label, with or without their margins.
    void setRulersVisible(bool visible);
    // Clears the view's scene.
    void clearScene();
    // Sets origin, length and zoom of the chosen rulers from the first paper's corners.
    void updateRulers(bool horizontal, bool vertical);
    // Turns the view by an angle in degrees and updates both rulers.
    void rotateView(double angle);

    int32_t quarterTurns = 0;            // quarter turns of the view, kept by the main window
    QDRuler *horizontalRuler = nullptr;
    QDRuler *verticalRuler = nullptr;
    QLabel *cornerLabel = nullptr;       // the unit, "cm" or "in"
    HandleItem *activeHandle = nullptr;   // the handle being dragged

    // Width of the view's parent at the last resize, shared by every view; 0 before.
    static int32_t rememberedParentWidth;

signals:
    // Zoom steps asked for; 0 after a resize has scaled the view.
    void zoom(int steps);
    // A source page dragged from the thumbnail list was dropped.
    void itemDropped(ImageItem *item);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
};

#endif

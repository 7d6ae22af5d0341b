// The editor's graphics scene: papers and placed pictures, the selected element with its
// measure boxes, source pages dragged in from the thumbnail list, files dragged from outside
// and the stacking actions of a picture's context menu.
#ifndef QF_EDITOR_MYCANVAS_H
#define QF_EDITOR_MYCANVAS_H

#include <QGraphicsScene>
#include <QList>
#include <cstdint>

class QDoubleSpinBox;
class QMenu;
class QMimeData;
class ImageItem;
class editorHost;
struct document;
struct page_element;

class myCanvas : public QGraphicsScene {
    Q_OBJECT

public:
    // Stacking moves of changeZOrder.
    enum zOrderMove : int32_t { toFront = 0, toBack = 1, oneDown = 2, oneUp = 3 };

    // A scene; the main window fills the links afterwards.
    explicit myCanvas(QObject *parent = nullptr);
    ~myCanvas() override;

    // Renumbers the pictures' stacking values 100, 200, 300 ... from the bottom, in the items
    // and their elements; returns the pictures in that order.
    QList<QGraphicsItem *> renumberZValues();
    // Moves a picture (a frame stands for its picture) to the front, to the back, one step
    // down or one step up; the single steps emit signalPushUndo when pushUndo is set.
    void changeZOrder(int32_t type, ImageItem *item, bool pushUndo);
    // Shows the selected element's position and size in the measure boxes.
    void updateMeasureBoxes();
    // Builds the context menu of a picture; the caller owns it.
    QMenu *createItemMenu(ImageItem *item);
    // Runs the context menu of a picture at the pointer.
    void showItemMenu(ImageItem *item);
    // True when the data names at least one file the editor can load.
    static bool hasAcceptableFileUrls(const QMimeData *data);
    // The rotation quadrant of the scene's first view (0 without an editor view).
    int32_t viewQuadrant() const;

    document *sourceSet = nullptr;
    QWidget *pixelInfo = nullptr;       // set by the main window; not used here
    QWidget *colourInfo = nullptr;      // the same
    QDoubleSpinBox *spinX = nullptr, *spinY = nullptr, *spinW = nullptr, *spinH = nullptr;
    int32_t valueX = 0, valueY = 0, valueW = 0, valueH = 0;   // 1/100 of the unit, as shown
    ImageItem *provisionalItem = nullptr;
    QWidget *measureWidget = nullptr;
    page_element *selectedElement = nullptr;
    editorHost *mainWindow = nullptr;

signals:
    // The main window records an undo step.
    void signalPushUndo();
    // The main window removes the picture and its element.
    void signalRemoveItem(ImageItem *item);

public slots:
    void on_actionToFront_triggered();
    void on_actionToBack_triggered();
    void on_actionMoveFront_triggered();
    void on_actionMoveBack_triggered();
    void on_actionRemove_triggered();

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    // The picture stored in the triggering action's data.
    ImageItem *actionItem() const;
    // Centres the provisional item on a scene point.
    void centreProvisional(const QPointF &at);
};

#endif

// One of the eight handles of a selected picture's frame: corners scale the picture about the
// opposite corner of its visible part, edges crop it on their side.
#ifndef QF_EDITOR_HANDLEITEM_H
#define QF_EDITOR_HANDLEITEM_H

#include <QGraphicsRectItem>
#include <QPointF>
#include <QRectF>
#include <cstdint>

class ImageItem;

class HandleItem : public QGraphicsRectItem {
public:
    // Handle index on the crop rectangle: 0 top-left, 1 top middle, 2 top-right, 3 right
    // middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle.
    HandleItem(int32_t index, ImageItem *owner);
    ~HandleItem() override;

    // Sets the handle's square on the owner's crop rectangle for the owner's scale, 8 device
    // pixels wide at the view's zoom; a scale or zoom that is not positive keeps the last one.
    void place(double scale);
    // The cursor for the handle's screen position in a picture turned by q quarter turns.
    void updateCursor(int32_t q);
    // The cursor shape at a screen position for a view turned an odd or even number of times.
    static Qt::CursorShape cursorFor(int32_t screenPosition, bool viewOdd);
    // True for the edge (crop) handles.
    bool isEdge() const { return index % 2 != 0; }

    ImageItem *owner;
    int32_t index;
    int32_t screenIndex = 0;
    QRectF cropAtPress, fullAtPress;   // scene rectangles
    double scaleAtPress = 0;
    int32_t fullXAtPress = 0, fullYAtPress = 0;
    QPointF pressPoint;
    int32_t cropEdgeAtPress = 0, cropExtentAtPress = 0;
    double aspect = 1, diagonal = 1;
    int32_t pressed = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The view the owner lies in, as the editor view, or null.
    class FigureEditor *editor() const;
};

#endif

// A picture on the page canvas: one placed element drawn from its source image, and, while the
// picture is selected, its selection frame on top with its own copy of the element.
#ifndef QF_EDITOR_IMAGEITEM_H
#define QF_EDITOR_IMAGEITEM_H

#include <QDateTime>
#include <QGraphicsRectItem>
#include <QRectF>
#include <cstdint>

class QGraphicsScene;
class QGraphicsView;
class HandleItem;
class editorHost;
class myCanvas;
struct image;
struct page;
struct page_element;

class ImageItem : public QGraphicsRectItem {
public:
    enum { Type = UserType + 1 };

    // An item showing the element (for a frame: the frame's own copy, which it then owns).
    // Items are made by page_element::create_item or by the selection, which check the source.
    ImageItem(page_element *element, bool isFrame, editorHost *mainWindow);
    ~ImageItem() override;

    int type() const override { return Type; }

    // True when an item can be made for the element: a source with a natural width and a
    // pixel size, so that its resolution is finite (logged otherwise).
    static bool showable(const page_element *element);

    // Writes the item's geometry (crop, visible and whole rectangle on the paper) into its
    // element; a frame measures through its picture.
    void syncElementGeometry();
    // Sets the item's scale (a frame also its picture's), writing the geometry back when
    // sync is set. Scales that are not positive and finite are refused.
    void setItemScale(bool sync, double scale);
    // setItemScale(true, scale).
    void setItemScaleAndSync(double scale);
    // Places the picture (and its frame) so that its turned bounding box starts at (x, y).
    void setRotatedPos(double x, double y);
    // Records a move of the item in its element; sets the changed flag when asked.
    void setMoved(bool setChanged);
    // Takes scale and position from the element.
    void syncFromElement();
    // Follows a change of the item's selection: the frame, the measure boxes, the cache mode.
    void updateSelection();
    // Turns the item clockwise in quarter turns from one angle to another about the centre of
    // its visible part, which stays in place.
    void rotateBy90(int32_t from, int32_t to);
    // Schedules a repaint of the whole item.
    void refresh();
    // Carries a changed crop rectangle through to the picture and the element.
    void applyCrop();
    // Gives a frame's handles the cursors for the element's rotation.
    void updateHandleCursors();
    // The strip cut away on the side of an edge handle (1, 3, 5, 7), in item pixels.
    QRectF cropStripRect(int32_t handle) const;
    // The strip between the previous and the current crop rectangle; empty when they agree.
    QRectF changedStripRect() const;
    // Repaints the strip cut away on one side (a frame also on its picture).
    void repaintCropStrip(int32_t handle);
    // Repaints what the last crop change uncovered or covered (a frame also on its picture).
    void repaintChangedStrip();

    // Records each band's wanted resolution for the view and returns the device pixels the
    // picture spans across its width, or -1 without a view. With reset, bands out of view
    // get 0; without, wanted resolutions are only raised. exposed is in item pixels.
    int32_t visibleSourceRect(bool reset, const QRectF *exposed);
    // Draws a region (item pixels) from the image's bands, the preview where a band has none.
    void drawRegion(QPainter *painter, image *source, const QRectF &region);
    // Draws one patch of a pixmap through the grey, soft-proof and screen transforms.
    void drawPatch(QPainter *painter, const QRectF &target, const QPixmap &pixmap,
                   const QRectF &source);

    // The largest work image one patch needed since it was last reset, in bytes.
    static int64_t workImagePeakBytes;
    // Patches put through the screen transform, and patches taken transformed from the cache.
    static int64_t screenTransforms;
    static int64_t screenCacheHits;

    // The canvas the item lies on, or null.
    myCanvas *canvas() const;
    // The picture of a frame, or the item itself.
    ImageItem *picture();
    // Scene position of the item's paper.
    QPointF paperPos() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    double itemScale = 1.0;          // copy of the current scale
    double sourceResolution = 0;     // item pixels per inch of the source
    page *pg = nullptr;
    page_element *element = nullptr;
    bool changed = false;            // the user changed the picture since the last undo step
    int32_t activeHandle = -1;
    QRectF cropRect;                 // the visible part in item pixels
    QRectF previousCropRect;
    double pixelHeight = 0, pixelWidth = 0;
    QGraphicsView *view = nullptr;   // the scene's first view when the item was added
    ImageItem *linkedItem = nullptr; // a picture's frame, a frame's picture
    bool isLinkedCopy = false;       // the item is a selection frame
    bool selectionSeen = false;
    bool dragging = false;
    image *img = nullptr;
    int32_t neededPixels = 0;
    editorHost *mainWindow = nullptr;
    QDateTime pressTime;
    HandleItem *handles[8] = {};
    int32_t cropMarker = 1;
    int32_t secondMarker = 1;

    // Adds the item to the scene, taking the scene's first view.
    void addToScene(QGraphicsScene *scene);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The view's rotation quadrant (0 without an editor view).
    int32_t viewQuadrant() const;
    // The main window of the item or of its linked item.
    editorHost *host() const;
    // Places a frame's handles for a scale.
    void placeHandles(double scale);
};

#endif

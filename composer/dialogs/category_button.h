// The header bar of one category of the settings tree: a flat button with an arrow that opens
// and closes its category, and the wheel filter that lets the tree scroll over its inputs.
#ifndef QF_COMPOSER_DIALOGS_CATEGORY_BUTTON_H
#define QF_COMPOSER_DIALOGS_CATEGORY_BUTTON_H

#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class MyButton : public QPushButton {
    Q_OBJECT
public:
    MyButton(const QString &title, QTreeWidgetItem *item, QWidget *parent);
    // The push button's own size hint.
    QSize sizeHint() const override;

    QPixmap collapsedPixmap, expandedPixmap;
    QTreeWidgetItem *item;

protected:
    // The button, then the arrow of the item's state at (5, 5).
    void paintEvent(QPaintEvent *event) override;
};

class QtCategoryButton : public QWidget {
    Q_OBJECT
public:
    QtCategoryButton(const QString &title, QTreeWidget *parent, QTreeWidgetItem *item, bool dark);

    QTreeWidgetItem *item;
    MyButton *button;

public slots:
    // Opens a closed category and closes an open one.
    void ButtonPressed();
};

// Marks wheel events ignored and handled, so that they scroll the tree instead of changing the
// combo box or slider they turn over.
class ScrollEater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif

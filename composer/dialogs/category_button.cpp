// The header bar of one category of the settings tree and the tree's wheel filter.
#include "dialogs/category_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTreeWidget>

// Draws the header bar of a tree category and toggles the category when it is pressed.
// QtCategoryButton wraps a MyButton, and both point to the same tree item. A press flips the
// item's expanded state, and painting reads that state to choose the arrow, so no separate open
// flag has to be kept in step. ScrollEater is independent of them and is installed on the inputs
// inside the tree.
MyButton::MyButton(const QString &title, QTreeWidgetItem *treeItem, QWidget *parent)
    : QPushButton(title, parent), item(treeItem)
{
}

QSize MyButton::sizeHint() const { return QPushButton::sizeHint(); }

void MyButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    const QPixmap &picture = item && item->isExpanded() ? expandedPixmap : collapsedPixmap;
    if (picture.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    // The side is counted in device pixels: height 24 at ratio 2 gives 28, which the pixmap's
    // ratio turns back into 14 logical pixels. A height of 10 or less draws no arrow.
    const int side = static_cast<int>((height() - 10) * ratio);
    if (side <= 0)
        return;
    QPixmap scaled = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawPixmap(QPointF(5.0, 5.0), scaled);
}

QtCategoryButton::QtCategoryButton(const QString &title, QTreeWidget *parent,
                                   QTreeWidgetItem *treeItem, bool dark)
    : QWidget(parent), item(treeItem)
{
    // The tree is only the first parent; adding the button to this widget's layout reparents it
    // here.
    button = new MyButton(title, treeItem, parent);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->addWidget(button);
    button->setFont(QFont(QStringLiteral("Arial"), 10));
    button->collapsedPixmap = QPixmap(QStringLiteral(":/img/category-arrow-closed.svg"));
    button->expandedPixmap = QPixmap(QStringLiteral(":/img/category-arrow-open.svg"));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->resize(width(), QFontMetrics(font()).height());
    button->setStyleSheet(
        dark ? QStringLiteral("QPushButton {border-style: outset; border-width: "
                              "0px;background-color: rgb(120,120,120);}")
             : QStringLiteral("QPushButton {border-style: outset; border-width: "
                              "0px;background-color: rgb(200,200,200);}"));
    button->setMaximumHeight(24);
    button->setMinimumHeight(20);
    setContentsMargins(0, 1, 0, 1);
    connect(button, &QPushButton::pressed, this, &QtCategoryButton::ButtonPressed);
}

void QtCategoryButton::ButtonPressed()
{
    if (item)
        item->setExpanded(!item->isExpanded());
}

bool ScrollEater::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        // Both steps are needed: the ignored event goes on to the parent widget, and returning
        // true keeps the input from handling it.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// One ink level bar of the print monitor: a frame filled from the bottom in the ink's colour
// to its level, with the ink's name and level as tooltip.
#ifndef QF_COMPOSER_SOURCES_INKFRAME_H
#define QF_COMPOSER_SOURCES_INKFRAME_H

#include <QFrame>
#include <cstdint>

class inkframe : public QFrame {
    Q_OBJECT

public:
    // A bar without parent: the layout that receives it adopts it.
    inkframe();

    // The ink shown (an id of the monitor's ink table).
    void setInk(int32_t id) { ink_ = id; }
    // The level in percent; sets the tooltip "<ink name> = <level>%".
    void setLevel(int32_t percent);
    int32_t ink() const { return ink_; }
    int32_t level() const { return level_; }

protected:
    // Paints the frame, then the filled part of the bar.
    void paintEvent(QPaintEvent *event) override;

private:
    int32_t ink_ = 0;
    int32_t level_ = 0;
};

#endif

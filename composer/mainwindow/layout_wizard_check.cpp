// The layout wizard's size check and its message.
#include "mainwindow/layout_wizard_check.h"

#include "editor/page.h"

#include <QCoreApplication>
#include <algorithm>

wizard_size check_wizard_size(int32_t width, int32_t height, int32_t margin, const page &sheet)
{
    wizard_size s;
    s.width = width;
    s.height = height;
    s.margin = margin;
    const int32_t PW = (int32_t)(sheet.width - sheet.left - sheet.right);
    const int32_t PH = (int32_t)(sheet.height - sheet.top - sheet.bottom);
    const bool turned = (width < height && PW > PH) || (width > height && PW < PH) ||
                        (width == height && PW != PH);
    const int32_t lw = turned ? PH : PW, lh = turned ? PW : PH;
    if (s.width > 2 * lw) {
        s.width = 2 * lw;
        s.widthChanged = true;
    }
    if (s.height > 2 * lh) {
        s.height = 2 * lh;
        s.heightChanged = true;
    }
    // The sheet margins that bound each extent: top and bottom for the height, left and right
    // for the width.
    const int32_t vertical = std::min((int32_t)sheet.top, (int32_t)sheet.bottom);
    const int32_t horizontal = std::min((int32_t)sheet.left, (int32_t)sheet.right);
    const int32_t limitW = (lw - s.width) / 2 + (turned ? vertical : horizontal);
    const int32_t limitH = (lh - s.height) / 2 + (turned ? horizontal : vertical);
    const int32_t m = std::min({margin, limitW, limitH});
    s.marginReduced = margin > 0 && m != margin;
    s.margin = m;
    return s;
}

void wizard_size_message(const wizard_size &size, QString *text, QString *informative)
{
    // Every text literally in its call, so that lupdate finds it in the context "Main".
    QString t = QCoreApplication::translate("Main", "Attention! ");
    const bool both = size.widthChanged && size.heightChanged;
    // The sentence on the size stands only when a side was too big; a margin alone is told
    // by the informative text.
    if (size.widthChanged || size.heightChanged) {
        if (size.widthChanged)
            t += QCoreApplication::translate("Main", "Width ");
        if (both)
            t += QCoreApplication::translate("Main", "and ");
        if (size.heightChanged)
            t += QCoreApplication::translate("Main", "Height ");
        t += both ? QCoreApplication::translate("Main", "are ")
                  : QCoreApplication::translate("Main", "is ");
        t += QCoreApplication::translate("Main", "too big and ");
        t += both ? QCoreApplication::translate("Main", "will be ", "plural")
                  : QCoreApplication::translate("Main", "will be ", "singular");
        t += QCoreApplication::translate("Main", "adjusted!");
    }
    *text = t;
    *informative = size.marginReduced
                       ? QCoreApplication::translate(
                             "Main", "Margin is reduced so that the image fits on the page!")
                       : QString();
}

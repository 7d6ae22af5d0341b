// The validator of the editable roll width box.
#include "dialogs/roll_width_validator.h"

void MyValidator::fixup(QString &input) const
{
    bool ok = false;
    const double number = locale().toDouble(input, &ok);
    if (!ok)
        return;
    input = locale().toString(number, 'f', 2);
    // The number as typed is compared, not the rounded text: with a top of 44, 44.001 counts as
    // above and becomes 44.00.
    if (number > top() && top() != 0)
        input = locale().toString(top(), 'f', 2);
    else if (number < bottom() && bottom() != 0)
        input = locale().toString(bottom(), 'f', 2);
}

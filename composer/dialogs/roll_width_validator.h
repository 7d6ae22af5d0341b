// The validator of the editable roll width box: numbers with two decimals in the system locale,
// a text outside the printer's widths put back to the nearer bound.
#ifndef QF_COMPOSER_DIALOGS_ROLL_WIDTH_VALIDATOR_H
#define QF_COMPOSER_DIALOGS_ROLL_WIDTH_VALIDATOR_H

#include <QDoubleValidator>

class MyValidator : public QDoubleValidator {
public:
    MyValidator(double bottom, double top, int decimals, QObject *parent)
        : QDoubleValidator(bottom, top, decimals, parent)
    {
    }
    // Rewrites the text as a number with two decimals; above the top (or else below the
    // bottom) bound, when that bound is not 0, the text becomes the bound.
    void fixup(QString &input) const override;
};

#endif

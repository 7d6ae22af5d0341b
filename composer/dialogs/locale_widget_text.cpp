// Widget texts from the driver's locale string file, key by key: a missing key or file leaves
// the widget as its form built it, and a lookup without text gives the caller's default.
#include "dialogs/locale_widget_text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "settings/localefile_class.h"

namespace {

// The key's text, or none.
const char *text_of(localefile_class *locale, const char *key)
{
    return locale && key ? locale->get_text(key, nullptr) : nullptr;
}

} // namespace

void set_button_text(localefile_class *locale, QAbstractButton *button, const char *key)
{
    const char *text = text_of(locale, key);
    if (!button || !text)
        return;
    button->setText(QString::fromUtf8(text));
    const char *tip = locale->get_tooltip(key, nullptr);
    if (tip && *tip)
        button->setToolTip(QString::fromUtf8(tip));
}

void set_label_text(localefile_class *locale, QLabel *label, const char *key)
{
    const char *text = text_of(locale, key);
    if (label && text)
        label->setText(QString::fromUtf8(text));
}

void set_groupbox_title(localefile_class *locale, QGroupBox *box, const char *key)
{
    const char *text = text_of(locale, key);
    if (box && text)
        box->setTitle(QString::fromUtf8(text));
}

void select_locale_section(localefile_class *locale, const char *section)
{
    if (locale && section)
        (void)locale->select_section(section);
}

QString locale_string(localefile_class *locale, const char *key, const char *def,
                      const char *section)
{
    if (section)
        select_locale_section(locale, section);
    const char *text = text_of(locale, key);
    if (!text)
        text = def;
    return text ? QString::fromUtf8(text) : QString();
}

QString setup_string(localefile_class *locale, const char *key, const char *def)
{
    return locale_string(locale, key, def, QF_SETUP_STRINGS_SECTION);
}

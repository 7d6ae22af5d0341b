// The numbered message table and the widget texts of a locale section: texts are copied out of
// the locale file, so closing it leaves every slot valid, and the section is walked from a
// list of its keys taken first, so the lookups cannot move the walk.
#include "dialogs/locale_string_table.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "settings/localefile_class.h"

namespace {

// Length of text cut to at most n bytes without splitting a UTF-8 sequence.
size_t utf8_cut(const char *text, size_t length, size_t n)
{
    if (length <= n)
        return length;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    return n;
}

// The widget names an item's key stands for: the key itself, or for "base*N" (N from 1 to the
// limit) the names base__0 to base__N-1.
std::vector<std::string> widget_names(const char *key)
{
    std::string name(key, std::min(std::strlen(key), size_t(locale_string_table::name_limit)));
    const size_t star = name.find('*');
    if (star == std::string::npos)
        return {name};
    const std::string base = name.substr(0, star);
    long count = 0;
    bool digits = false;
    for (size_t i = star + 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]));
         i++) {
        digits = true;
        if (count <= locale_string_table::star_limit)
            count = count * 10 + (name[i] - '0');
    }
    if (!digits || count < 1 || count > locale_string_table::star_limit)
        return {base};
    std::vector<std::string> names;
    for (long i = 0; i < count; i++)
        names.push_back(base + "__" + std::to_string(i));
    return names;
}

// Sets the text or title of one object and, on a widget, its tool tip.
void apply_text(QObject *object, const QString &text, const char *tip)
{
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(object))
        box->setTitle(text);
    if (tip && *tip && object->isWidgetType())
        static_cast<QWidget *>(object)->setToolTip(QString::fromUtf8(tip));
}

} // namespace

locale_string_table::locale_string_table() : owner_(nullptr)
{
}

locale_string_table::~locale_string_table()
{
}

void locale_string_table::load(localefile_class *locale, const locale_string_def *rows)
{
    owner_ = locale;
    slots_.clear();
    if (!rows)
        return;
    int highest = -1;
    for (const locale_string_def *r = rows; r->id >= 0; r++)
        highest = std::max(highest, int(r->id));
    slots_.assign(size_t(highest + 1), entry());
    for (const locale_string_def *r = rows; r->id >= 0; r++) {
        entry &e = slots_[size_t(r->id)];
        e.used = r->key != nullptr;
        e.key = r->key ? r->key : "";
        e.text = r->text ? r->text : "";
    }
}

void locale_string_table::refresh()
{
    if (!owner_)
        return;
    for (entry &e : slots_) {
        if (!e.used)
            continue;
        const char *text = owner_->get_text(e.key.c_str(), nullptr);
        if (text)
            e.text = text;
    }
}

std::string locale_string_table::rich_text(const std::string &text)
{
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        const bool at_line_end = end != std::string::npos;
        size_t length = (at_line_end ? end : text.size()) - at;
        const long room = long(rich_text_limit) - long(out.size());
        if (long(length) > room)
            length = room > 0 ? utf8_cut(text.c_str() + at, length, size_t(room)) : 0;
        if (length > 0) {
            out.append(text, at, length);
            if (at_line_end)
                out += "<br />";
        }
        if (!at_line_end)
            break;
        at = end + 1;
    }
    return out;
}

std::string locale_string_table::get(int id, const char *def) const
{
    if (id < 0 || id >= count() || !slots_[size_t(id)].used)
        return def ? def : "String-Error";
    const std::string &text = slots_[size_t(id)].text;
    if (text.find('<') == std::string::npos)
        return text;
    return rich_text(text);
}

int locale_string_table::apply_to_widgets(QObject *parent) const
{
    if (!owner_ || !parent)
        return 1;
    // The keys first: each lookup below moves the file's own item cursor.
    std::vector<std::string> keys;
    for (const char *key = owner_->first_item(); key; key = owner_->next_item())
        keys.push_back(key);
    for (const std::string &key : keys) {
        const char *text = owner_->get_text(key.c_str(), nullptr);
        if (!text)
            continue;
        const QString value = QString::fromUtf8(text);
        const char *tip = owner_->get_tooltip(key.c_str(), nullptr);
        const std::string tip_copy = tip ? tip : "";
        for (const std::string &name : widget_names(key.c_str())) {
            QObject *object = parent->findChild<QObject *>(QString::fromStdString(name));
            if (object)
                apply_text(object, value, tip_copy.c_str());
        }
    }
    return 1;
}

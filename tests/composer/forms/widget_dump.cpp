// A dump of a built form: every named object in the order it was built, with its class, the
// layout or widget that holds it and its properties written as text.
#include "composer/forms/widget_dump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QStackedWidget>
#include <QGroupBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace qf_test {
namespace {

// Turns a built Qt form into a flat list of text records and prints that list one object to a
// line. dump_form starts a walker at the top object; it records an object before whatever lies
// under it, follows a widget's named layout first and its child objects afterwards, and lets
// per-type functions fill the record's string map. The set of objects already seen keeps something
// that both a layout and the object tree reach from being recorded twice. The finished records
// also serve as the memory in which icons shared with an earlier object are found. Icons are drawn
// as pixmaps to be recognised, so the application object must exist first.
std::string s(const QString &text) { return text.toStdString(); }
// Ten significant digits keep whole numbers of up to ten digits exact, so the largest widget size
// comes out as 16777215 and not in exponent form, while 0.5 stays "0.5" without trailing zeros.
std::string num(double v) { return s(QString::number(v, 'g', 10)); }
std::string sz(const QSize &size) { return num(size.width()) + "x" + num(size.height()); }

// A property read through the meta-object: enums and flags by their key names.
std::string prop(const QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    // A name the class does not declare gives "?", which keeps it apart from a property that
    // exists but holds an empty string.
    if (index < 0)
        return "?";
    const QMetaProperty property = meta->property(index);
    const QVariant value = property.read(object);
    // Enums are handled before the plain types, because the key name has to come from the
    // property's enumerator; the variant alone would give no more than a value.
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        const int v = value.toInt();
        // Flags are joined by '+': '|' separates the columns of the tables.
        return property.isFlagType() ? s(QString::fromLatin1(e.valueToKeys(v)).replace('|', '+'))
                                     : s(QString::fromLatin1(e.valueToKey(v)));
    }
    // toString() would write "true" or "false"; "1" and "0" match the flags that the functions
    // below write directly.
    if (value.type() == QVariant::Bool)
        return value.toBool() ? "1" : "0";
    if (value.type() == QVariant::Double)
        return num(value.toDouble());
    if (value.type() == QVariant::Size)
        return sz(value.toSize());
    return s(value.toString());
}

std::string policy_name(QSizePolicy::Policy p)
{
    return QMetaEnum::fromType<QSizePolicy::Policy>().valueToKey(p);
}

// Names follow the order of the table and not the order in which the flags were set:
// Qt::AlignCenter, which is AlignHCenter and AlignVCenter together, gives "HCenter+VCenter". Flags
// outside the table add nothing, so a value made up of those alone reads "none", as zero does.
std::string alignment(Qt::Alignment a)
{
    std::string out;
    const std::pair<Qt::AlignmentFlag, const char *> names[] = {
        {Qt::AlignLeft, "Left"}, {Qt::AlignRight, "Right"}, {Qt::AlignHCenter, "HCenter"},
        {Qt::AlignJustify, "Justify"}, {Qt::AlignTop, "Top"}, {Qt::AlignBottom, "Bottom"},
        {Qt::AlignVCenter, "VCenter"}};
    for (const auto &n : names)
        if (a & n.first)
            out += (out.empty() ? "" : "+") + std::string(n.second);
    return out.empty() ? "none" : out;
}

// Written as family, point size and weight. A font whose size was set in pixels has a point size
// of -1, and that is what appears here.
std::string font_text(const QFont &f)
{
    return s(f.family()) + "," + num(f.pointSize()) + "," + num(f.weight());
}

// Left, top, right, bottom, the order in which QMargins takes them.
std::string margins(const QMargins &m)
{
    return num(m.left()) + "," + num(m.top()) + "," + num(m.right()) + "," + num(m.bottom());
}

// Brush style followed by red, green, blue and alpha: an opaque black solid brush gives
// "SolidPattern(0,0,0,255)". The style is part of the text because two brushes of one colour may
// still paint differently.
std::string colour_text(const QBrush &brush)
{
    const QColor c = brush.color();
    static const QMetaEnum styles = QMetaEnum::fromType<Qt::BrushStyle>();
    return std::string(styles.valueToKey(brush.style())) + "(" + num(c.red()) + "," +
           num(c.green()) + "," + num(c.blue()) + "," + num(c.alpha()) + ")";
}

// The resource images under ":/img/", each drawn at its own size, to name an icon's files by.
struct icon_files {
    std::vector<std::pair<QString, QImage>> images;
    icon_files()
    {
        // Both resource roots are searched with their subdirectories, and ":/img" comes first,
        // which matters to name_of because it takes the first match.
        for (const char *root : {":/img", ":/images"}) {
            QDirIterator it(QString::fromLatin1(root), QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QSize natural = QImage(path).size();
                // The file is drawn through QIcon and not kept as loaded, so that it takes the
                // same path as the icon it is later compared with. The common ARGB32 format is
                // needed because QImage's comparison treats images of different formats as
                // unequal.
                images.emplace_back(path, QIcon(path).pixmap(natural).toImage().convertToFormat(
                                              QImage::Format_ARGB32));
            }
        }
    }
    // A QIcon does not tell which file it came from, so the icon is drawn at the size of one
    // resource image after another and compared pixel by pixel. Where two paths hold the same
    // picture, the one found first is named, whichever the form used; an icon that matches none
    // gives "unknown".
    std::string name_of(const QIcon &icon, QIcon::Mode mode, QIcon::State state) const
    {
        for (const auto &image : images) {
            const QImage drawn = icon.pixmap(image.second.size(), mode, state)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            if (drawn == image.second)
                return s(image.first);
        }
        return "unknown";
    }
};

// The explicit images of an icon, as "Mode/State path" entries joined by "; ".
std::string icon_text(const QIcon &icon)
{
    // Built at the first call and kept, so the resources are read and drawn once per run. Images
    // registered after that call are not found.
    static const icon_files files;
    if (icon.isNull())
        return "none";
    std::string out;
    const std::pair<QIcon::Mode, const char *> modes[] = {
        {QIcon::Normal, "Normal"}, {QIcon::Disabled, "Disabled"}, {QIcon::Active, "Active"},
        {QIcon::Selected, "Selected"}};
    const std::pair<QIcon::State, const char *> states[] = {{QIcon::Off, "Off"},
                                                            {QIcon::On, "On"}};
    for (const auto &m : modes)
        for (const auto &st : states) {
            // pixmap() also answers for modes that were given no image, by deriving one from
            // another mode, so just the combinations with sizes of their own are listed.
            // Normal/Off is the exception: the second half of the test lets it through even when
            // it reports no sizes, so an icon that is not null has at least that entry.
            const bool own = !icon.availableSizes(m.first, st.first).isEmpty() ||
                             (m.first == QIcon::Normal && st.first == QIcon::Off &&
                              icon.availableSizes().isEmpty());
            if (!own)
                continue;
            out += (out.empty() ? "" : "; ") + std::string(m.second) + "/" + st.second + " " +
                   files.name_of(icon, m.first, st.first);
        }
    return out;
}

// Objects without a name count as internal too. The walk through child objects therefore leaves
// out an unnamed widget and whatever lies beneath it, whereas layout_items does not ask and
// records an unnamed widget that sits in a layout.
bool internal(const QObject *o)
{
    const QString n = o->objectName();
    return n.isEmpty() || n.startsWith(QLatin1String("qt_")) || n.startsWith(QLatin1Char('_'));
}

// The nearest named ancestor, skipping Qt's own inner widgets.
std::string named_parent(const QObject *o)
{
    // The widget shown in a scroll area is really a child of "qt_scrollarea_viewport"; stepping
    // over that name yields the scroll area itself. "-" means that no ancestor has a usable name.
    for (QObject *p = o->parent(); p; p = p->parent())
        if (!internal(p))
            return s(p->objectName());
    return "-";
}

// Keeps the state of one walk. It does not own the objects it visits, and its records hold copied
// text, so they stay usable after the form is gone.
class walker {
public:
    explicit walker(QObject *top) : top_(top) {}
    std::vector<dumped_object> out;

    // Records one object and then what it holds. The first visit decides "placed" and "cell", so
    // callers have to reach an object by its layout before they reach it by the object tree;
    // otherwise its grid position would be lost.
    void visit(QObject *o, const std::string &placed, const std::string &cell)
    {
        if (seen_.contains(o))
            return;
        seen_.insert(o);
        dumped_object d;
        d.name = s(o->objectName());
        d.cls = o->metaObject()->className();
        d.placed = placed;
        if (!cell.empty())
            d.props["cell"] = cell;
        // The starting object reads "-" even if it has a parent, so the dump does not depend on
        // where the form is embedded. For a widget in a layout this entry differs from "placed":
        // the parent is the widget that owns it, while "placed" names the layout.
        d.props["parent"] = o == top_ ? "-" : named_parent(o);
        if (auto *w = qobject_cast<QWidget *>(o))
            widget_props(w, d.props);
        else if (auto *l = qobject_cast<QLayout *>(o))
            layout_props(l, d.props);
        else if (auto *a = qobject_cast<QAction *>(o))
            action_props(a, d.props);
        else if (auto *g = qobject_cast<QButtonGroup *>(o))
            group_props(g, d.props);
        // Added after the properties are filled, so that icon_props sees earlier objects only, and
        // before the descent, so that a holder stands ahead of its contents.
        out.push_back(d);
        if (auto *l = qobject_cast<QLayout *>(o)) {
            layout_items(l);
            return;
        }
        auto *w = qobject_cast<QWidget *>(o);
        // A main window's layout is Qt's own arrangement of bars, docks and central widget, so
        // those are reached as children instead. A layout without a name is passed over in the
        // same way; its widgets then appear under their named parent and without a cell.
        if (w && w->layout() && !qobject_cast<QMainWindow *>(w) && !internal(w->layout()))
            visit(w->layout(), s(w->objectName()), "");
        children(o);
    }

private:
    QObject *top_;
    QSet<QObject *> seen_;

    // The widgets a container holds in its own order (splitter panes, tab pages, the
    // widget of a scroll area or dock), then the other named children in creation order.
    // Qt's own inner widgets are not walked into.
    void children(QObject *o)
    {
        // These have to be asked for through the container: tab pages and the widget of a scroll
        // area are children of an inner "qt_" widget, which the loop over the direct children
        // skips.
        std::vector<QObject *> held;
        if (auto *sp = qobject_cast<QSplitter *>(o))
            for (int i = 0; i < sp->count(); ++i)
                held.push_back(sp->widget(i));
        if (auto *tabs = qobject_cast<QTabWidget *>(o))
            for (int i = 0; i < tabs->count(); ++i)
                held.push_back(tabs->widget(i));
        if (auto *area = qobject_cast<QScrollArea *>(o))
            if (area->widget())
                held.push_back(area->widget());
        if (auto *dock = qobject_cast<QDockWidget *>(o))
            if (dock->widget())
                held.push_back(dock->widget());
        for (QObject *c : held)
            if (!internal(c))
                visit(c, named_parent(c), "");
        for (QObject *c : o->children()) {
            // Layouts are left out because visit follows them from their widget. Objects already
            // seen are the ones that a layout or the list above has delivered.
            if (seen_.contains(c) || qobject_cast<QLayout *>(c) || internal(c))
                continue;
            // Other kinds of child object, such as timers or validators, are not part of the dump.
            if (c->isWidgetType() || qobject_cast<QAction *>(c) || qobject_cast<QButtonGroup *>(c))
                visit(c, named_parent(c), "");
        }
    }

    void layout_items(QLayout *l)
    {
        // Null for layouts other than grids, which leaves the cell empty and the "cell" entry out
        // of the record.
        auto *grid = qobject_cast<QGridLayout *>(l);
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *item = l->itemAt(i);
            std::string cell;
            if (grid) {
                int r, c, rs, cs;
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                // Row, column, row span, column span: an item in the second row that starts in the
                // first column and covers two columns gives "1,0,1,2".
                cell = num(r) + "," + num(c) + "," + num(rs) + "," + num(cs);
            }
            if (item->widget())
                visit(item->widget(), s(l->objectName()), cell);
            else if (item->layout())
                visit(item->layout(), s(l->objectName()), cell);
            else if (QSpacerItem *spacer = item->spacerItem()) {
                // A spacer is no QObject: it has no name, parent or meta-object and cannot go
                // through visit, so its record is put together here. The fixed name "(spacer)" is
                // shared by all of them, and their place in the list and their cell tell them
                // apart.
                dumped_object d;
                d.name = "(spacer)";
                d.cls = "spacer";
                d.placed = s(l->objectName());
                if (!cell.empty())
                    d.props["cell"] = cell;
                d.props["size"] = sz(spacer->sizeHint());
                d.props["policy"] = policy_name(spacer->sizePolicy().horizontalPolicy()) + "/" +
                                    policy_name(spacer->sizePolicy().verticalPolicy());
                out.push_back(d);
            }
        }
    }

    static void layout_props(QLayout *l, std::map<std::string, std::string> &p)
    {
        p["margins"] = margins(l->contentsMargins());
        // For a grid whose horizontal and vertical spacing differ Qt reports -1 here, which is why
        // the two are also written separately below.
        p["spacing"] = num(l->spacing());
        p["constraint"] = prop(l, "sizeConstraint");
        if (auto *box = qobject_cast<QBoxLayout *>(l)) {
            // One number per item in layout order, spacers included: three items of which the
            // middle one stretches give "0,1,0".
            std::string st;
            for (int i = 0; i < box->count(); ++i)
                st += (i ? "," : "") + num(box->stretch(i));
            p["stretch"] = st;
        }
        if (auto *grid = qobject_cast<QGridLayout *>(l)) {
            p["hspacing"] = num(grid->horizontalSpacing());
            p["vspacing"] = num(grid->verticalSpacing());
            // One number per row and per column of the grid, including those that hold nothing.
            std::string rows, cols;
            for (int r = 0; r < grid->rowCount(); ++r)
                rows += (r ? "," : "") + num(grid->rowStretch(r));
            for (int c = 0; c < grid->columnCount(); ++c)
                cols += (c ? "," : "") + num(grid->columnStretch(c));
            p["rowstretch"] = rows;
            p["colstretch"] = cols;
        }
    }

    // Copies of one QIcon have the same cache key, so a key met before means that the form reused
    // the icon object and did not load the file again. "iconshared" names the first earlier object
    // with that key. A null icon stores no key and so never counts as shared. This reads the list
    // of finished records, which is why the function is not static like its neighbours.
    void icon_props(const QIcon &icon, std::map<std::string, std::string> &p)
    {
        p["icon"] = icon_text(icon);
        p["iconshared"] = "-";
        if (icon.isNull())
            return;
        for (const dumped_object &earlier : out)
            if (earlier.props.count("iconkey") &&
                earlier.props.at("iconkey") == num(double(icon.cacheKey()))) {
                p["iconshared"] = earlier.name;
                break;
            }
        p["iconkey"] = num(double(icon.cacheKey()));
    }

    void action_props(QAction *a, std::map<std::string, std::string> &p)
    {
        p["text"] = s(a->text());
        // An action without a tooltip of its own reports one made from its text, so this entry is
        // filled in that case too.
        p["tooltip"] = s(a->toolTip());
        // The portable form keeps English key names whatever language is installed.
        p["shortcut"] = s(a->shortcut().toString(QKeySequence::PortableText));
        icon_props(a->icon(), p);
        p["enabled"] = a->isEnabled() ? "1" : "0";
        p["visible"] = a->isVisible() ? "1" : "0";
        p["checkable"] = a->isCheckable() ? "1" : "0";
        p["checked"] = a->isChecked() ? "1" : "0";
        // The widgets the action was added to, such as menus and toolbars, without Qt's inner
        // ones; "-" if there are none.
        std::string in;
        for (QWidget *w : a->associatedWidgets())
            if (!internal(w))
                in += (in.empty() ? "" : ",") + s(w->objectName());
        p["in"] = in.empty() ? "-" : in;
    }

    static void group_props(QButtonGroup *g, std::map<std::string, std::string> &p)
    {
        // The two lists run in parallel, so the second id belongs to the second button. Ids that
        // Qt hands out itself are negative and start at -2.
        std::string buttons, ids;
        for (QAbstractButton *b : g->buttons()) {
            buttons += (buttons.empty() ? "" : ",") + s(b->objectName());
            ids += (ids.empty() ? "" : ",") + num(g->id(b));
        }
        p["buttons"] = buttons;
        p["ids"] = ids;
        p["exclusive"] = g->exclusive() ? "1" : "0";
    }

    // What a menu, menu bar or toolbar shows, in its order. A submenu is entered by the name of
    // its menu, since the action that opens it is made by the menu and normally has no name. An
    // action, a separator and a submenu might read "actionOpen,-,menuRecent".
    static std::string entries(QWidget *w)
    {
        std::string list;
        for (QAction *a : w->actions()) {
            std::string name = a->isSeparator() ? "-"
                               : a->menu()     ? s(a->menu()->objectName())
                                               : s(a->objectName());
            list += (list.empty() ? "" : ",") + name;
        }
        return list;
    }

    // The tests are separate and not alternatives, because a widget can match several: a label is
    // a frame as well and gets the entries of both. Where two blocks write the same key, the later
    // one stands.
    void widget_props(QWidget *w, std::map<std::string, std::string> &p)
    {
        p["size"] = sz(w->size());
        p["geometry"] = num(w->x()) + "," + num(w->y()) + "," + num(w->width()) + "," +
                        num(w->height());
        p["min"] = sz(w->minimumSize());
        p["max"] = sz(w->maximumSize());
        p["minw"] = num(w->minimumWidth());
        p["minh"] = num(w->minimumHeight());
        p["maxw"] = num(w->maximumWidth());
        p["maxh"] = num(w->maximumHeight());
        p["sizeincrement"] = sz(w->sizeIncrement());
        const QSizePolicy sp = w->sizePolicy();
        p["policy"] = policy_name(sp.horizontalPolicy()) + "/" + policy_name(sp.verticalPolicy());
        p["hstretch"] = num(sp.horizontalStretch());
        p["vstretch"] = num(sp.verticalStretch());
        p["font"] = font_text(w->font());
        p["fontkerning"] = w->font().kerning() ? "1" : "0";
        p["fontstrategy"] = s(QString::fromLatin1(QMetaEnum::fromType<QFont::StyleStrategy>().valueToKeys(
                                  w->font().styleStrategy()))
                                  .replace('|', '+'));
        // font() includes what was inherited from the parent or the application; this attribute
        // tells whether a font was set on the widget itself.
        p["ownfont"] = w->testAttribute(Qt::WA_SetFont) ? "1" : "0";
        p["enabled"] = w->isEnabled() ? "1" : "0";
        // isVisible() is false for everything in a window that has not been shown. isVisibleTo()
        // asks whether the widget would appear along with its window, so "0" means hidden on its
        // own account or through a hidden ancestor. Windows themselves always give "1".
        p["visible"] = (w->isWindow() || w->isVisibleTo(w->window())) ? "1" : "0";
        p["tooltip"] = s(w->toolTip());
        p["autofill"] = w->autoFillBackground() ? "1" : "0";
        p["stylesheet"] = s(w->styleSheet());
        p["acceptdrops"] = w->acceptDrops() ? "1" : "0";
        p["direction"] = prop(w, "layoutDirection");
        p["basesize"] = sz(w->baseSize());
        if (w->isWindow()) {
            p["windowtitle"] = s(w->windowTitle());
            p["modality"] = prop(w, "windowModality");
            p["windowicon"] = icon_text(w->windowIcon());
        }
        if (auto *d = qobject_cast<QDialog *>(w))
            p["modal"] = d->isModal() ? "1" : "0";
        if (auto *f = qobject_cast<QFrame *>(w)) {
            p["shape"] = prop(f, "frameShape");
            p["shadow"] = prop(f, "frameShadow");
            p["linewidth"] = num(f->lineWidth());
        }
        if (auto *l = qobject_cast<QLabel *>(w)) {
            p["text"] = s(l->text());
            p["align"] = alignment(l->alignment());
            p["wordwrap"] = l->wordWrap() ? "1" : "0";
            p["margin"] = num(l->margin());
            p["indent"] = num(l->indent());
            p["interaction"] = prop(l, "textInteractionFlags");
        }
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            p["text"] = s(b->text());
            p["checkable"] = b->isCheckable() ? "1" : "0";
            p["checked"] = b->isChecked() ? "1" : "0";
            p["autoexclusive"] = b->autoExclusive() ? "1" : "0";
            icon_props(b->icon(), p);
            p["iconsize"] = sz(b->iconSize());
        }
        if (auto *bar = qobject_cast<QProgressBar *>(w)) {
            p["value"] = num(bar->value());
            p["textvisible"] = bar->isTextVisible() ? "1" : "0";
            p["inverted"] = bar->invertedAppearance() ? "1" : "0";
            p["textdirection"] = prop(bar, "textDirection");
        }
        if (auto *b = qobject_cast<QPushButton *>(w))
            p["flat"] = b->isFlat() ? "1" : "0";
        if (auto *t = qobject_cast<QToolButton *>(w)) {
            p["autoraise"] = t->autoRaise() ? "1" : "0";
            p["popup"] = prop(t, "popupMode");
            p["style"] = prop(t, "toolButtonStyle");
            p["arrow"] = prop(t, "arrowType");
        }
        if (auto *sb = qobject_cast<QAbstractSpinBox *>(w))
            p["align"] = alignment(sb->alignment());
        if (auto *sb = qobject_cast<QDoubleSpinBox *>(w)) {
            p["range"] = num(sb->minimum()) + ".." + num(sb->maximum());
            p["value"] = num(sb->value());
            p["decimals"] = num(sb->decimals());
            p["step"] = num(sb->singleStep());
        }
        if (auto *sb = qobject_cast<QSpinBox *>(w)) {
            p["range"] = num(sb->minimum()) + ".." + num(sb->maximum());
            p["value"] = num(sb->value());
            p["step"] = num(sb->singleStep());
        }
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            p["count"] = num(c->count());
            p["adjust"] = prop(c, "sizeAdjustPolicy");
        }
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            p["text"] = s(e->text());
            p["enabled"] = e->isEnabled() ? "1" : "0";
        }
        if (auto *sa = qobject_cast<QAbstractScrollArea *>(w)) {
            p["vscroll"] = prop(sa, "verticalScrollBarPolicy");
            p["hscroll"] = prop(sa, "horizontalScrollBarPolicy");
        }
        if (auto *sa = qobject_cast<QScrollArea *>(w)) {
            p["resizable"] = sa->widgetResizable() ? "1" : "0";
            p["contents"] = sa->widget() ? s(sa->widget()->objectName()) : "-";
        }
        if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
            p["dragdrop"] = prop(v, "dragDropMode");
            p["selection"] = prop(v, "selectionMode");
            p["altrows"] = v->alternatingRowColors() ? "1" : "0";
            p["dragenabled"] = v->dragEnabled() ? "1" : "0";
        }
        // Palettes are written just for widgets that had one set on them; inherited colours follow
        // the style and the platform. Each colour group becomes one entry, such as
        // "palette.Active", with role and brush pairs like "Text:SolidPattern(0,0,0,255)".
        if (w->testAttribute(Qt::WA_SetPalette)) {
            const std::pair<QPalette::ColorGroup, const char *> groups[] = {
                {QPalette::Active, "Active"}, {QPalette::Inactive, "Inactive"},
                {QPalette::Disabled, "Disabled"}};
            const std::pair<QPalette::ColorRole, const char *> roles[] = {
                {QPalette::WindowText, "WindowText"}, {QPalette::Text, "Text"},
                {QPalette::ButtonText, "ButtonText"}, {QPalette::Dark, "Dark"},
                {QPalette::Mid, "Mid"}};
            for (const auto &g : groups) {
                std::string v;
                for (const auto &r : roles)
                    v += (v.empty() ? "" : ",") + std::string(r.second) + ":" +
                         colour_text(w->palette().brush(g.first, r.first));
                p[std::string("palette.") + g.second] = v;
            }
        }
        if (auto *sp = qobject_cast<QSplitter *>(w)) {
            p["orientation"] = prop(sp, "orientation");
            p["collapsible"] = sp->childrenCollapsible() ? "1" : "0";
        }
        if (auto *t = qobject_cast<QTabWidget *>(w))
            p["current"] = num(t->currentIndex());
        if (auto *st = qobject_cast<QStackedWidget *>(w))
            p["current"] = num(st->currentIndex());
        if (auto *g = qobject_cast<QGroupBox *>(w))
            p["title"] = s(g->title());
        // A page's direct parent is the tab widget's inner stack, so the search climbs until it
        // meets a tab widget. Only the page itself has an index there; for a widget deeper in the
        // page indexOf gives -1 and nothing is written. The search ends at the nearest tab widget,
        // so an outer one around it is not considered.
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (auto *t = qobject_cast<QTabWidget *>(up)) {
                if (t->indexOf(w) >= 0) {
                    p["tabindex"] = num(t->indexOf(w));
                    p["tabtitle"] = s(t->tabText(t->indexOf(w)));
                }
                break;
            }
        if (auto *bb = qobject_cast<QDialogButtonBox *>(w)) {
            p["orientation"] = prop(bb, "orientation");
            p["buttons"] = prop(bb, "standardButtons");
        }
        // Just the direct parent is looked at, and it is null for anything not sitting straight in
        // a main window. Docks and toolbars elsewhere get no "area" entry, since no main window
        // can be asked for it.
        auto *window = qobject_cast<QMainWindow *>(w->parentWidget());
        if (auto *dock = qobject_cast<QDockWidget *>(w)) {
            p["features"] = prop(dock, "features");
            p["areas"] = prop(dock, "allowedAreas");
            p["floating"] = dock->isFloating() ? "1" : "0";
            p["title"] = s(dock->windowTitle());
            p["contents"] = dock->widget() ? s(dock->widget()->objectName()) : "-";
            if (window)
                p["area"] = QMetaEnum::fromType<Qt::DockWidgetArea>().valueToKey(
                    window->dockWidgetArea(dock));
        }
        if (auto *tb = qobject_cast<QToolBar *>(w)) {
            p["iconsize"] = sz(tb->iconSize());
            p["style"] = prop(tb, "toolButtonStyle");
            p["title"] = s(tb->windowTitle());
            p["entries"] = entries(tb);
            if (window)
                p["area"] = QMetaEnum::fromType<Qt::ToolBarArea>().valueToKey(
                    window->toolBarArea(tb));
        }
        if (auto *m = qobject_cast<QMenu *>(w)) {
            p["title"] = s(m->title());
            p["entries"] = entries(m);
        }
        if (qobject_cast<QMenuBar *>(w))
            p["entries"] = entries(w);
        if (auto *bar = qobject_cast<QStatusBar *>(w))
            p["sizegrip"] = bar->isSizeGripEnabled() ? "1" : "0";
        if (auto *mw = qobject_cast<QMainWindow *>(w)) {
            // Central widget and menu bar are recorded by name, with "-" for one that was not set;
            // their own records come from the walk over the children.
            p["central"] = mw->centralWidget() ? s(mw->centralWidget()->objectName()) : "-";
            p["menubar"] = mw->menuWidget() ? s(mw->menuWidget()->objectName()) : "-";
        }
    }
};

} // namespace

// The top object must not be null, as it is read at once. It comes first in the list, placed "-"
// because nothing in the dump holds it.
std::vector<dumped_object> dump_form(QObject *top)
{
    walker w(top);
    w.visit(top, "-", "");
    return w.out;
}

// Writes name, class and place, then the properties as key="value", all separated by " | ". The
// properties come in alphabetical order of their keys because they are kept in a map, which keeps
// the text of two dumps comparable line by line.
std::string dump_text(const std::vector<dumped_object> &objects)
{
    std::string text;
    for (const dumped_object &o : objects) {
        text += o.name + " | " + o.cls + " | " + o.placed;
        for (const auto &p : o.props) {
            // The cache key is a number made up while the program runs; it has served its purpose
            // once "iconshared" is set and would make equal forms print differently.
            if (p.first == "iconkey")
                continue;
            QString v = QString::fromStdString(p.second);
            // A line break inside a text becomes a backslash and the letter n, so that an object
            // stays on one line.
            v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            text += " | " + p.first + "=\"" + v.toStdString() + "\"";
        }
        text += "\n";
    }
    return text;
}

} // namespace qf_test

// The printer settings file of a printcap queue: KEY='text' and KEY=number lines that the
// spooler's filters source, written for each configuration of the driver.
#include "spool/printcap_class.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "support/text_out.h"
#include "system/os_class.h"
#include "system/write_all.h"

namespace {

// How a line takes its value from its item.
enum line_kind {
    LINE_VALUE,   // KEY=<item value>
    LINE_ID,      // KEY=<description id of the item's choice>
    LINE_TEXT,    // KEY='<item text>'
    LINE_PORT,    // KEY='<port type keyword>'
    LINE_DRIVER,  // KEY='<display text of the driver>'
    LINE_FIXED,   // KEY=<item> (the number in the table)
    LINE_BUFFER,  // KEY=<item value>000000
    LINE_MEDIUM   // KEY='<A2PS medium of the page size>'
};

struct settings_line {
    const char *key;
    int item;
    line_kind kind;
};

// The lines that only the administrator's file holds, in their order.
const settings_line admin_lines[] = {
    {"REMOTEOUTPUT", QFI_PORTTYPE, LINE_PORT},
    {"PRINTTOFILE", QFI_FILENAME, LINE_TEXT},
    {"REMOTEPRINTER", QFI_REMOTEPRINTER, LINE_TEXT},
    {"REMOTESERVER", QFI_REMOTESERVER, LINE_TEXT},
    {"REMOTEUSER", QFI_REMOTEUSER, LINE_TEXT},
    {"REMOTEPASSWORD", QFI_REMOTEPASSWORD, LINE_TEXT},
    {"REMOTEWORKGROUP", QFI_REMOTEWORKGROUP, LINE_TEXT},
    {"REMOTEIPADR", QFI_REMOTEIP, LINE_TEXT},
    {"REMOTESOCKET", QFI_REMOTESOCKET, LINE_TEXT},
    {"QFDRIVER", QFI_DRIVER, LINE_DRIVER},
};

// The lines of every printer settings file, in their order.
const settings_line common_lines[] = {
    {"QFCOLORMODE", QFI_COLORMODE, LINE_ID},
    {"QFCARTRIDGE", QFI_CARTRIDGE, LINE_ID},
    {"QFPAPER", QFI_PAPER, LINE_ID},
    {"QFQUALITY", QFI_QUALITY, LINE_ID},
    {"QFPAGESIZE", QFI_PAGESIZE, LINE_ID},
    {"QFFEED", QFI_FEED, LINE_ID},
    {"QFTRAY", QFI_TRAY, LINE_ID},
    {"QFDUPLEX", QFI_DUPLEX, LINE_ID},
    {"QFDUPLEXADJUST", QFI_DUPLEXADJUST, LINE_ID},
    {"QFCOPIES", QFI_COPIES, LINE_VALUE},
    {"QFDITHERING", QFI_DITHERING, LINE_ID},
    {"QFWIDTH", QFI_PRINTWIDTH, LINE_VALUE},
    {"QFHEIGHT", QFI_PRINTHEIGHT, LINE_VALUE},
    {"QFLEFT", QFI_PRINTLEFT, LINE_VALUE},
    {"QFTOP", QFI_PRINTTOP, LINE_VALUE},
    {"QFTRUEMATCH", QFI_TRUEMATCH, LINE_VALUE},
    {"QFUSERCOLOR", QFI_USERCOLOR, LINE_VALUE},
    {"QFBRIGHTNESS", QFI_BRIGHTNESS, LINE_VALUE},
    {"QFCONTRAST", QFI_CONTRAST, LINE_VALUE},
    {"QFSCREENGAMMA", QFI_SCREENGAMMA, LINE_VALUE},
    {"QFINKVOLUME", QFI_INKVOLUME, LINE_VALUE},
    {"QFISHADOWS", QFI_SHADOWS, LINE_VALUE},
    {"QFCOLORSATURATION", QFI_GAMUT, LINE_VALUE},
    {"QFIYELLOW", QFI_ADJUSTY, LINE_VALUE},
    {"QFIMAGENTA", QFI_ADJUSTM, LINE_VALUE},
    {"QFICYAN", QFI_ADJUSTC, LINE_VALUE},
    {"QFIBLACK", QFI_ADJUSTK, LINE_VALUE},
    {"QFMIRROR", QFI_MIRROR, LINE_VALUE},
    {"QFPICNOMARGINS", QFI_PICNOMARGINS, LINE_VALUE},
    {"QFPICWIDTH", QFI_PICWIDTH, LINE_VALUE},
    {"QFPICHEIGHT", QFI_PICHEIGHT, LINE_VALUE},
    {"QFPICLEFT", QFI_PICLEFT, LINE_VALUE},
    {"QFPICTOP", QFI_PICTOP, LINE_VALUE},
    {"QFPICCENTERX", QFI_PICCENTERX, LINE_VALUE},
    {"QFPICCENTERY", QFI_PICCENTERY, LINE_VALUE},
    {"QFPICASPECT", QFI_PICASPECT, LINE_VALUE},
    {"GSDRIVER", QFI_GSDRIVER, LINE_TEXT},
    {"GSXDPI", QFI_XDPI, LINE_VALUE},
    {"GSYDPI", QFI_YDPI, LINE_VALUE},
    {"GSWIDTH", QFI_GSWIDTH, LINE_VALUE},
    {"GSHEIGHT", QFI_GSHEIGHT, LINE_VALUE},
    {"GSBUFFER", QFI_GSBUFFER, LINE_BUFFER},
    {"GSSCREENLPI", QFI_GSSCREENLPI, LINE_VALUE},
    {"E2RXDPI", QFI_RASTERXDPI, LINE_VALUE},
    {"E2RYDPI", QFI_RASTERYDPI, LINE_VALUE},
    {"E2RWIDTH", QFI_RASTERWIDTH, LINE_VALUE},
    {"E2RHEIGHT", QFI_RASTERHEIGHT, LINE_VALUE},
    {"A2PSDEFAULTS", QFI_A2PSDEFAULTS, LINE_VALUE},
    {"A2PSLANDSCAPE", QFI_A2PSLANDSCAPE, LINE_VALUE},
    {"A2PSBORDERS", QFI_A2PSBORDERS, LINE_VALUE},
    {"A2PSHEADERS", QFI_A2PSHEADERS, LINE_VALUE},
    {"A2PSCOLUMNS", QFI_A2PSCOLUMNS, LINE_VALUE},
    {"QFNEWFILTER", 1, LINE_FIXED},
    {"GSXSCALE", QFI_GSXSCALE, LINE_VALUE},
    {"GSYSCALE", QFI_GSYSCALE, LINE_VALUE},
    {"GSXOFFSET", QFI_GSXOFFSET, LINE_VALUE},
    {"GSYOFFSET", QFI_GSYOFFSET, LINE_VALUE},
    {"A2PSMEDIUM", 0, LINE_MEDIUM},
};

// Appends KEY='text' with every ' written as '\'', so that a POSIX shell sourcing the file
// gives back the text exactly. 0, or 1 for a text with a line end.
int add_quoted(text_out *out, const char *key, const char *text)
{
    if (!text)
        text = "";
    if (strpbrk(text, "\n\r"))
        return QF_NOT_FOUND;
    out->add("%s='", key);
    for (const char *p = text; *p; p++) {
        if (*p == '\'')
            out->add("'\\''");
        else
            out->add("%c", *p);
    }
    out->add("'\n");
    return QF_OK;
}

// The A2PS medium of the current page size: Letter or A4, "dj" added for margins over 330.
const char *a2ps_medium(prefs_class *prefs)
{
    const bool narrow = prefs->get_item_value(QFI_MARGINTOP) <= 330 &&
                        prefs->get_item_value(QFI_MARGINBOTTOM) <= 330;
    if (prefs->get_item_value(QFI_PAGEWIDTH) == 8500 && prefs->get_item_value(QFI_PAGEHEIGHT) == 11000)
        return narrow ? "Letter" : "Letterdj";
    return narrow ? "A4" : "A4dj";
}

// Writes the file beside path under a fresh name and renames it over path, so the text lands
// in a new file of this mode and owner and never through a link planted at path.
int replace_private_file(const char *path, const char *text, size_t length, int mode,
                         const struct passwd *owner)
{
    char temp[300];
    snprintf(temp, sizeof temp, "%s.XXXXXX", path);
    const int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0)
        return QF_NOT_FOUND;
    bool ok = fchmod(fd, (mode_t)mode) == 0;
    if (ok && owner)
        ok = fchown(fd, owner->pw_uid, owner->pw_gid) == 0;
    if (ok)
        ok = write_all(fd, text, length) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = rename(temp, path) == 0;
    if (!ok) {
        unlink(temp);
        return QF_NOT_FOUND;
    }
    return QF_OK;
}

} // namespace

int printcap_class::configfile_text(int admin, char *buf, size_t size)
{
    text_out out = {buf, size, 0, 0};
    buf[0] = '\0';
    auto add_line = [&](const settings_line &line) -> int {
        switch (line.kind) {
        case LINE_VALUE:
            out.add("%s=%d\n", line.key, prefs->get_item_value(line.item));
            return QF_OK;
        case LINE_ID:
            out.add("%s=%d\n", line.key, prefs->get_item_id(line.item));
            return QF_OK;
        case LINE_FIXED:
            out.add("%s=%d\n", line.key, line.item);
            return QF_OK;
        case LINE_BUFFER:
            out.add("%s=%d000000\n", line.key, prefs->get_item_value(line.item));
            return QF_OK;
        case LINE_TEXT:
            return add_quoted(&out, line.key, prefs->get_item_strval(line.item));
        case LINE_PORT:
            return add_quoted(&out, line.key,
                              prefs->get_itemval_key(line.item, prefs->get_item_value(line.item)));
        case LINE_DRIVER:
            return add_quoted(&out, line.key,
                              prefs->get_itemval_text(line.item, prefs->get_item_value(line.item)));
        case LINE_MEDIUM:
            return add_quoted(&out, line.key, a2ps_medium(prefs));
        }
        return QF_OK;
    };
    int result = QF_OK;
    if (admin)
        for (const settings_line &line : admin_lines)
            if (result == QF_OK)
                result = add_line(line);
    for (const settings_line &line : common_lines)
        if (result == QF_OK)
            result = add_line(line);
    return result == QF_OK && !out.cut ? QF_OK : QF_NOT_FOUND;
}

int printcap_class::write_configfile()
{
    const int admin = prefs->can_write_config();
    if (!admin && !prefs->get_item_value(QFI_USERFILES))
        return QF_OK;
    load_paths();
    const char *name = prefs->get_item_strval(QFI_SPOOLNAME);
    if (!name || g_os->check_name_component(name, "printcap::write_configfile") != QF_OK) {
        g_os->printerror("printcap::write_configfile: can't write config file");
        return QF_NOT_FOUND;
    }
    if (admin) {
        spool_dir_of("", work_path);
        os_class::append_path(work_path, "qfprinter.cfg");
    } else {
        g_os->get_user_dir(work_path);
        os_class::append_path(work_path, name);
        const size_t n = strlen(work_path);
        if (n + 4 < sizeof work_path)
            strcpy(work_path + n, ".cfg");
    }
    static const size_t text_size = 8192;
    char *text = static_cast<char *>(g_support->memalloc(text_size, "printcap::write_configfile"));
    if (!text)
        return QF_NOT_FOUND;
    int result = configfile_text(admin, text, text_size);
    if (result != QF_OK) {
        g_os->printerror("printcap::write_configfile: a value holds a line end");
    } else {
        // The administrator's file holds the remote password: the spool file owner may read
        // it, its group at most read it, nobody else.
        int mode = 0640;
        const char *owner = g_os->get_spoolfile_owner_mode(&mode);
        const struct passwd *pw = admin ? getpwnam(owner) : nullptr;
        if (admin && !pw) {
            g_os->printerror("printcap::write_configfile: password entry for lp not found");
            result = QF_NOT_FOUND;
        } else {
            result = replace_private_file(work_path, text, strlen(text), admin ? (mode & 0640) : 0600,
                                          pw);
        }
        if (result != QF_OK)
            g_os->printerror("printcap::write_configfile: can't write config file");
    }
    g_support->memfree(text);
    return result;
}

int printcap_class::write_config(int n)
{
    const int result = prefs->select_config(n);
    if (result != QF_OK) {
        g_os->printerror("spoolsystem::write_configs: could not select config");
        return result;
    }
    return write_configfile();
}

int printcap_class::write_configs()
{
    const int count = prefs->get_num_configs();
    if (count == 0) {
        g_os->printerror("spoolsystem::write_configs: no configurations available");
        return QF_OK;
    }
    for (int i = 0; i < count; i++) {
        const int result = write_config(i);
        if (result != QF_OK)
            return result;
    }
    return QF_OK;
}

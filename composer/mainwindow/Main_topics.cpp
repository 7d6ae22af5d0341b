// Main: entry points of the window's other topics (page view, thumbnail strips, relayout,
// presets, print settings, paper format, screen profile, added files). Each keeps the state
// the start-up, the document and the undo rely on; the views themselves come with their
// topics.
#include "mainwindow/Main.h"

#include "editor/editor_units.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "ui_printer_selection.h"

void Main::loadFile(const QString &file)
{
    // Files handed over before the start-up ends wait for it, in arrival order.
    if (!filesAccepted) {
        pendingFiles.append(file);
        return;
    }
    lastFilePath = file;
}

void Main::on_comboPageFormat_activated(int index)
{
    // The custom size fields of the printer choice show only for the custom paper size.
    prefs_class *p = prefs();
    if (printerSelectionUi && p)
        printerSelectionUi->frame_customsize->setVisible(p->get_itemval_id(QFI_PAGESIZE, index) == 0);
}

int Main::askRearrangeOption()
{
    return -1;
}

void Main::on_comboPapersize_activated(int size, int rearrange)
{
    (void)rearrange;
    if (prefs_class *p = prefs())
        p->set_item_value(QFI_PAGESIZE, size);
}

void Main::showSheet(int index, bool scroll)
{
    (void)scroll;
    if (doc.pages.isEmpty())
        return;
    if (index >= doc.pages.size())
        index = doc.pages.size() - 1;
    if (index < 0)
        index = 0;
    currentPage = index;
    doc.currentPage = index;
}

void Main::slot_allPagesReceived(int pages, int state)
{
    (void)pages;
    (void)state;
}

void Main::addPageThumbnail(int) {}
void Main::insertPageThumbnail(int index) { addPageThumbnail(index); }
void Main::removePageFromThumbnails(int) {}
void Main::redrawPageThumbnail(int) {}
void Main::renumberPageLabels(int) {}
void Main::drawPageBorders(bool) {}
void Main::on_signalRemoveItem(ImageItem *) {}
void Main::on_item_dropped(ImageItem *) {}
void Main::on_editor_zoomed(int) {}
void Main::on_selection_changed() {}
void Main::on_button_next_clicked() {}
void Main::on_button_prev_clicked() {}
void Main::on_button_first_clicked() {}
void Main::on_button_last_clicked() {}
void Main::on_button_preview_clicked() {}
void Main::rotateCounterClockwise() {}
void Main::on_button_addFiles_clicked() {}
void Main::zoomIn() {}
void Main::zoomOut() {}
void Main::zoomFullPage() {}
void Main::on_button_toggleSettings() {}
void Main::newPreset() {}
void Main::deletePreset() {}
void Main::slotSelectPreset(int) {}
void Main::on_but_toggleThumbInfo() {}
void Main::on_spinbox_editing_finished() {}
void Main::on_layoutWizard() {}
void Main::on_relayout1Document() {}
void Main::on_relayout2Document() {}
void Main::on_relayout4Document() {}
void Main::on_action_screenProfile() {}
void Main::toggleRulers() {}
void Main::toggleBackgroundColor() {}
void Main::on_dockWidget_closed() {}
void Main::on_thumbsSelectionChanged(const QItemSelection &) {}
void Main::tb_actionTriggered(QAction *) {}
void Main::timerevent() {}
void Main::printSettingsChanged(int) {}

void Main::on_measureunit_triggered(QAction *action)
{
    unitFactor = action == actionUnitInch ? unit_factor_inch : unit_factor_cm;
}

void Main::on_checkbox_clicked(int state)
{
    ui.edit_printrange->setEnabled(state != Qt::Unchecked);
}

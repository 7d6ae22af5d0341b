// Main: entry points of the window's other topics (page view, thumbnail strips, relayout,
// presets, print settings, paper format, screen profile, added files). Each keeps the state
// the start-up, the document and the undo rely on; the views themselves come with their
// topics.
#include "mainwindow/Main.h"

#include "editor/editor_units.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "ui_printer_selection.h"

void Main::on_checkbox_clicked(int state)
{
    ui.edit_printrange->setEnabled(state != Qt::Unchecked);
}

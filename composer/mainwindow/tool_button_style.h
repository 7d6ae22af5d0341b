// The style sheet of the main window's small tool buttons: those under the page view, the
// object information button and the gap rows' buttons of the sheet strip.
#ifndef QF_COMPOSER_MAINWINDOW_TOOL_BUTTON_STYLE_H
#define QF_COMPOSER_MAINWINDOW_TOOL_BUTTON_STYLE_H

extern const char tool_button_style[];

#endif

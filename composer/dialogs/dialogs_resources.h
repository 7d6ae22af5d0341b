// The compiled-in icons of the dialogs' forms, under ":/img/" and ":/images/".
#ifndef QF_COMPOSER_DIALOGS_DIALOGS_RESOURCES_H
#define QF_COMPOSER_DIALOGS_DIALOGS_RESOURCES_H

// Registers the icons with Qt once; every dialog calls it before building its form.
void qf_dialogs_init_resources();

#endif

// The compiled-in resources of the composer's forms: the icons under ":/img/" and the
// translation catalogues under ":/int/".
#ifndef QF_COMPOSER_FORMS_FORMS_RESOURCES_H
#define QF_COMPOSER_FORMS_FORMS_RESOURCES_H

// Registers the forms' resources with Qt; call once before the first form is built.
void qf_forms_init_resources();

#endif

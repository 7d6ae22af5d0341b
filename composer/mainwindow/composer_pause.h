// The composer's waits: every pause of the window code goes through one function that tests
// can replace, so that no test waits for a clock.
#ifndef QF_COMPOSER_MAINWINDOW_COMPOSER_PAUSE_H
#define QF_COMPOSER_MAINWINDOW_COMPOSER_PAUSE_H

// Pauses the calling thread for ms milliseconds (through the installed routine).
void composer_pause_ms(int ms);
// Installs the routine that pauses (nullptr: the system layer's sleep again).
void set_composer_pause(void (*routine)(int ms));

#endif

// A composer process as the hot-folder tests run several at once: the real start-up and window,
// opened with the daemon's arguments on the one-queue print system of the demo (Image_TIFF),
// so that no print server is needed; it runs until it is ended.
#include "demo_queue.h"
#include "mainwindow/composer_start.h"

int main(int argc, char **argv)
{
    spoolsystem_class::set_factory(demo_queue_spool::make);
    return composer_main(argc, argv);
}

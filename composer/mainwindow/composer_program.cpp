// quillforge-composer: shows a print job before it is printed and composes its pages;
// with --nogui it prints the job without a window.
#include "mainwindow/composer_start.h"

int main(int argc, char **argv)
{
    return composer_main(argc, argv);
}

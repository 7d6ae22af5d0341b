// Entry of quillforge-userdaemon: the program takes no arguments; everything comes from the
// system configuration and the user's settings.
#include "userdaemon.h"

int main()
{
    return userdaemon::main();
}

// korvid: opens the one window of the application and runs it until the window is closed.
#include "host.h"

int main(int argc, char *argv[])
{
    return korvid::host::run(argc, argv);
}

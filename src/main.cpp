/*
 * Passes the command line to app::_Main and exits with its result.
 */
#include "app/Main.h"

int main(int argc, char** argv)
{
    return app::_Main(argc, argv);
}

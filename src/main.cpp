/*
 * Passes the command line to app::runCaixolo and returns its result as the exit code.
 */
#include "app/startup.h"

int main(int argc, char **argv) {
    return app::runCaixolo(argc, argv);
}

/*
 * Hands the process arguments to the program's runner and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char *argv[])
{
    return corvane::RunCorvaneShutdown(argc, argv);
}

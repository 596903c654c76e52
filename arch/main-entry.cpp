/*
 * The platform entry. A failed start-up ends with status 1, so that scripts
 * see it; its message is already on stderr and in the log.
 */
#include "core/main.h"

int main(int argc, char **argv)
{
    return main_program(argc, argv) < 0 ? 1 : 0;
}

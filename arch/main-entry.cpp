/*
 * The platform entry. A failed start-up has already shown its message, so the
 * program ends with 0 whatever main_program returned.
 */
#include "core/main.h"

int main(int argc, char **argv)
{
    main_program(argc, argv);
    return 0;
}

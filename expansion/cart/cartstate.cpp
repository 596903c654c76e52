/*
 * A cartridge type's own snapshot module: version 1.0, one byte per variable.
 */
#include "expansion/cart/cartstate.h"

#include "core/snapshot.h"

// Saves and restores a cartridge type's variables through a table of pointers and masks. The bytes
// carry no names, so writing and reading must use the same table order.
enum { CARTSTATE_MAJOR = 1, CARTSTATE_MINOR = 0, CARTSTATE_MAX_VARS = 16 };

int cartstate_write(Snapshot *s, const char *name, const CartStateVar *vars, int count)
{
    SnapshotModule *m = snapshot_module_create(s, name, CARTSTATE_MAJOR, CARTSTATE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    for (int i = 0; i < count; i++) {
        if (snapshot_module_write_byte(m, *vars[i].variable & vars[i].mask) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    // The result of closing is passed on, so a failure there also fails the write.
    return snapshot_module_close(m);
}

int cartstate_read(Snapshot *s, const char *name, const CartStateVar *vars, int count)
{
    if (count > CARTSTATE_MAX_VARS) {
        return -1;
    }
    uint8_t major;
    uint8_t minor;
    SnapshotModule *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Bytes wait here until the whole module has passed; count was bounded above to fit.
    uint8_t values[CARTSTATE_MAX_VARS];
    int ok = major == CARTSTATE_MAJOR;
    for (int i = 0; ok && i < count; i++) {
        // With mask 3, a byte of 4 fails because 4 & ~3 is 4.
        ok = snapshot_module_read_byte(m, &values[i]) == 0 && (values[i] & ~vars[i].mask) == 0;
    }
    snapshot_module_close(m);
    if (!ok) {
        return -1;
    }
    for (int i = 0; i < count; i++) {
        *vars[i].variable = values[i];
    }
    return 0;
}

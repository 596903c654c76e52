/*
 * A cartridge type's own state in the snapshot: a module of its own with
 * one byte per variable, each read back only when it fits its mask.
 */
#pragma once

#include <cstdint>

struct Snapshot;

struct CartStateVar {
    int *variable;
    int mask; // the bits the variable may hold
};

// 0 or -1. A missing module leaves the variables as they are and gives -1;
// a value outside its mask refuses the whole module and changes nothing.
int cartstate_write(Snapshot *s, const char *name, const CartStateVar *vars, int count);
int cartstate_read(Snapshot *s, const char *name, const CartStateVar *vars, int count);

/*
 * Change lists: register writes that take effect at a position of the
 * current raster line. A change stores a value into an int or a pointer
 * variable of the chip when the drawing reaches its position.
 *
 * A list starts with room for 512 changes, far more than one line's worth
 * of register writes, and grows when a flood of writes needs more. At its
 * upper bound the queued changes are applied at once, in order, before the
 * new one is queued: the pixels of that line are then approximate, but no
 * change is lost, the last value wins and nothing is written past the list.
 */
#pragma once

#include <cstdint>

enum RasterChangeKind { RASTER_CHANGE_INT = 0, RASTER_CHANGE_PTR = 1 };

struct RasterChange {
    int where; // pixel or character column
    int kind;  // RasterChangeKind
    void *target;
    intptr_t value; // an int, or a pointer for RASTER_CHANGE_PTR
};

constexpr unsigned int RASTER_CHANGES_INITIAL = 512;
constexpr unsigned int RASTER_CHANGES_MAX = 65536;

struct RasterChangeList {
    unsigned int count;
    unsigned int capacity;
    RasterChange *actions;
};

void raster_changes_init(RasterChangeList *list);
void raster_changes_free(RasterChangeList *list);
// Doubles the room up to RASTER_CHANGES_MAX; 0 when the list is at its bound.
int raster_changes_grow(RasterChangeList *list);
// Applies every queued change in order and empties the list.
void raster_changes_flush(RasterChangeList *list);

inline void raster_change_apply(const RasterChange *change)
{
    if (change->kind == RASTER_CHANGE_PTR) {
        *static_cast<void **>(change->target) = reinterpret_cast<void *>(change->value);
    } else {
        *static_cast<int *>(change->target) = static_cast<int>(change->value);
    }
}

inline void raster_changes_add(RasterChangeList *list, int where, int kind, void *target, intptr_t value)
{
    if (list->count >= list->capacity && !raster_changes_grow(list)) {
        raster_changes_flush(list);
    }
    list->actions[list->count++] = {where, kind, target, value};
}

inline void raster_changes_apply_all(RasterChangeList *list)
{
    for (unsigned int i = 0; i < list->count; i++) {
        raster_change_apply(&list->actions[i]);
    }
}

inline void raster_changes_remove_all(RasterChangeList *list)
{
    list->count = 0;
}

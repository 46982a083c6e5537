/*
 * Caps glibc at one arena, and trims with no padding kept.
 */
#include "freed_memory.h"

#include <malloc.h>

void ShareOneHeap() { mallopt(M_ARENA_MAX, 1); }

void ReturnFreedMemory() { malloc_trim(0); }

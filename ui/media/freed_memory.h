#pragma once
// What the media player frees goes back to the system.
//
// glibc's allocator keeps freed memory for reuse, and with video it kept
// hundreds of megabytes: decoding frees and allocates frames of megabytes
// in GStreamer's and FFmpeg's threads; glibc gives threads arenas of their
// own (up to eight a core) and, once a large block has been freed, raises
// its threshold for blocks mapped on their own to that size, so later
// frames come from these arenas' heaps. A heap keeps its free top until it
// exceeds twice that threshold, and malloc_trim leaves the tops of the
// threads' arenas in place. Resident memory rose by about 200 MB after one
// 1080p clip was replaced by a sound file, while the allocations still in
// use had fallen back to a few megabytes, and it grew further with every
// round of files.
//
// So every thread allocates from the one main arena (M_ARENA_MAX 1: the
// threads allocate little but frames, and no more processor time was
// measured), and after a player is released its free pages are given back
// (malloc_trim). The thresholds stay dynamic: fixing them cost every frame
// its own mapping and page faults, about a sixth of a core for a 1080p clip.
//
// Remove when: the allocator returns a released player's memory by itself
// (another allocator, or a glibc that trims the threads' arenas), checked
// with pelk-bench-media-memory.

// Must run before the media threads start; once is enough.
void ShareOneHeap();
// Gives the free pages of the heap back to the system.
void ReturnFreedMemory();

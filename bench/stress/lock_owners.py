# gdb script: for every thread blocked on a mutex, names the mutex and the
# thread that holds it, then prints each thread's stack.
#
#   gdb -q -batch -p PID -x bench/stress/lock_owners.py
#
# GStreamer's state and stream locks are GRecMutex, which glib builds on a
# recursive pthread mutex: a thread blocked in __lll_lock_wait has the
# mutex's lock word in rdi (the futex syscall's first argument), and the
# owner's thread id sits in __owner, 8 bytes further on (x86-64 glibc).
# GMutex (GST_OBJECT_LOCK) records no owner.

import gdb

MUTEX_WAITS = ("__lll_lock_wait", "pthread_mutex_lock", "__pthread_mutex_lock",
               "___pthread_mutex_lock")
GMUTEX_WAITS = ("g_mutex_lock_slowpath", "g_mutex_lock")


def frame_names(thread):
    thread.switch()
    names = []
    frame = gdb.newest_frame()
    while frame is not None and len(names) < 64:
        names.append(frame.name() or "??")
        frame = frame.older()
    return names


def blocked_on(thread):
    names = frame_names(thread)
    if any(name in MUTEX_WAITS for name in names[:6]):
        address = int(gdb.newest_frame().read_register("rdi")) & 0xFFFFFFFFFFFFFFFF
        owner = int(gdb.parse_and_eval("*(int*)%d" % (address + 8)))
        return "pthread mutex 0x%x" % address, owner
    if any(name in GMUTEX_WAITS for name in names[:6]):
        address = int(gdb.newest_frame().read_register("rdi")) & 0xFFFFFFFFFFFFFFFF
        return "GMutex near 0x%x (owner not recorded)" % address, None
    return None, None


inferior = gdb.selected_inferior()
threads = sorted(inferior.threads(), key=lambda t: t.num)
by_lwp = {t.ptid[1]: t for t in threads}
print("=== blocked mutexes and their owners ===")
for thread in threads:
    what, owner = blocked_on(thread)
    if what is None:
        continue
    holder = by_lwp.get(owner)
    held_by = ("thread %d (LWP %d, %s)" % (holder.num, owner, holder.name)
               if holder is not None else "LWP %s" % owner)
    print("thread %d (LWP %d, %s) waits for %s%s" % (
        thread.num, thread.ptid[1], thread.name, what,
        "" if owner is None else ", held by " + held_by))
print("=== stacks ===")
gdb.execute("thread apply all bt 25")

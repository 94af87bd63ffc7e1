#pragma once

// Tells ThreadSanitizer what a hand-made mutex does, so that it checks the
// lock order of such mutexes (lock-order inversions) and lists them in its
// reports, as it does for pthread's. Without ThreadSanitizer every macro is
// empty and the mutex costs nothing more.

#if defined(__SANITIZE_THREAD__)
#define VYN_TSAN_MUTEXES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYN_TSAN_MUTEXES 1
#endif
#endif

#if defined(VYN_TSAN_MUTEXES)

#include <sanitizer/tsan_interface.h>

// A mutex its owner may take again.
#define VYN_TSAN_RECURSIVE_MUTEX_CREATE(mutex) __tsan_mutex_create((mutex), __tsan_mutex_write_reentrant)
#define VYN_TSAN_MUTEX_DESTROY(mutex) __tsan_mutex_destroy((mutex), 0)
// A wait that may give up (a time-out) cannot deadlock: it is a try-lock,
// which adds no lock-order edge.
#define VYN_TSAN_MUTEX_PRE_LOCK(mutex, mayGiveUp) \
    __tsan_mutex_pre_lock((mutex), (mayGiveUp) ? __tsan_mutex_try_lock : 0u)
#define VYN_TSAN_MUTEX_POST_LOCK(mutex, mayGiveUp, acquired) \
    __tsan_mutex_post_lock((mutex), ((mayGiveUp) ? __tsan_mutex_try_lock : 0u) | ((acquired) ? 0u : __tsan_mutex_try_lock_failed), 0)
#define VYN_TSAN_MUTEX_PRE_UNLOCK(mutex) static_cast<void>(__tsan_mutex_pre_unlock((mutex), 0))
#define VYN_TSAN_MUTEX_POST_UNLOCK(mutex) __tsan_mutex_post_unlock((mutex), 0)

#else

#define VYN_TSAN_RECURSIVE_MUTEX_CREATE(mutex) static_cast<void>(0)
#define VYN_TSAN_MUTEX_DESTROY(mutex) static_cast<void>(0)
#define VYN_TSAN_MUTEX_PRE_LOCK(mutex, mayGiveUp) static_cast<void>(0)
#define VYN_TSAN_MUTEX_POST_LOCK(mutex, mayGiveUp, acquired) static_cast<void>(0)
#define VYN_TSAN_MUTEX_PRE_UNLOCK(mutex) static_cast<void>(0)
#define VYN_TSAN_MUTEX_POST_UNLOCK(mutex) static_cast<void>(0)

#endif

// Clang's thread-safety analysis, and a mutex it understands. Other compilers
// see plain code.
#ifndef VESK_THREAD_ANNOTATIONS_H
#define VESK_THREAD_ANNOTATIONS_H

#include <mutex>

#if defined(__clang__)
#define VESK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VESK_THREAD_ATTRIBUTE(x)
#endif

#define VESK_CAPABILITY(x) VESK_THREAD_ATTRIBUTE(capability(x))
#define VESK_SCOPED_CAPABILITY VESK_THREAD_ATTRIBUTE(scoped_lockable)
#define VESK_GUARDED_BY(x) VESK_THREAD_ATTRIBUTE(guarded_by(x))
// For functions that expect the caller to hold the named mutex already and leave it held.
#define VESK_REQUIRES(...) VESK_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define VESK_ACQUIRE(...) VESK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define VESK_RELEASE(...) VESK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// For functions that must be entered without the lock: the mutex is not recursive, so a function
// that locks it itself must not be called by its holder.
#define VESK_EXCLUDES(...) VESK_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

namespace vesk {

// A non-recursive mutex that the analysis can follow.
class VESK_CAPABILITY("mutex") Mutex {
 public:
  void lock() VESK_ACQUIRE() { mutex_.lock(); }
  void unlock() VESK_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds the mutex from construction to the end of the scope, so an early return or an exception
// releases it too. It keeps only a reference, so the mutex must outlive it.
class VESK_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) VESK_ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~MutexLock() VESK_RELEASE() { mutex_.unlock(); }
  // A copy would unlock the same mutex a second time.
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace vesk

#endif  // VESK_THREAD_ANNOTATIONS_H

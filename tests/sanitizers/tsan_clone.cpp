// Built into the test executables of ThreadSanitizer builds only (tests/CMakeLists.txt).
//
// QProcess (Qt 6.4) starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs on the parent's memory
// until it calls exec. The ThreadSanitizer of GCC 12 has no clone interceptor, so what the child does lands in
// the state of the parent's thread, which from then on loses track of its own locks: every later access looks
// like a race. Newer runtimes intercept clone and drop CLONE_VM, keeping the vfork wait; this does the same, so a
// test that starts a bus, a mock or the program keeps honest race reports afterwards.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdlib>

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    using Clone = int (*)(int (*)(void *), void *, int, void *, pid_t *, void *, pid_t *);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if (real == nullptr)
        std::abort();
    va_list rest;
    va_start(rest, argument);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0)
        flags &= ~CLONE_VM;
    return real(function, stack, flags, argument, parentTid, tls, childTid);
}

// The throw hook's work for g++ and libstdc++, on every system: each backend's hook calls OnThrow at every throw,
// which records the stack and tells the notifiers, before the runtime's own __cxa_throw raises the exception.

#include "platform/exceptions.h"

#include "platform/textfile.h"
#include "platform/throw_hook.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace corvane::platform {

namespace {

// Frames kept per recorded stack, and the few extra the hook's own frames take before the throw's.
constexpr int MaxStackFrames = 64;
constexpr int HookFrames = 8;

struct NotifierRegistry
{
    std::shared_mutex mutex;
    std::vector<std::pair<int, ExceptionNotifier>> notifiers;
    int nextId = 1;
};

NotifierRegistry &Registry()
{
    // Never destroyed: threads may still throw while the process ends.
    static NotifierRegistry *const registry = new NotifierRegistry;
    return *registry;
}

std::atomic<int> HookUsers{0};
std::atomic<int> StackTrackers{0};

// Per thread, so no lock is taken at a throw. Plain data: nothing to destroy when the thread ends.
struct RecordedStack
{
    std::array<void *, MaxStackFrames> frames;
    int count = 0;
    bool valid = false;
};
thread_local RecordedStack LastStack;
thread_local bool InNotification = false;

void RecordStack(void *raiseAddress)
{
    std::array<void *, MaxStackFrames + HookFrames> frames;
    const int count = detail::CaptureStack(frames.data(), static_cast<int>(frames.size()));
    // Start at the throwing code; the hook's own frames before it say nothing.
    int first = 0;
    while (first < count && frames[static_cast<std::size_t>(first)] != raiseAddress)
        ++first;
    if (first == count)
        first = 0;
    const int kept = std::min(count - first, MaxStackFrames);
    for (int i = 0; i < kept; ++i)
        LastStack.frames[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(first + i)];
    LastStack.count = kept;
    LastStack.valid = true;
}

void CallNotifiers(const ThrownException &thrown)
{
    NotifierRegistry &registry = Registry();
    std::shared_lock lock(registry.mutex);
    for (const auto &entry : registry.notifiers) {
        try {
            entry.second(thrown);
        } catch (...) {
            // A notifier never changes what the program throws.
        }
    }
}

std::u16string FromUtf8(std::string_view text)
{
    return DecodeText(text);
}

} // namespace

namespace detail {

void OnThrow(void *object, const std::type_info *type, void *raiseAddress)
{
    if (InNotification)
        return;
    const bool notify = HookUsers.load(std::memory_order_relaxed) > 0;
    const bool track = StackTrackers.load(std::memory_order_relaxed) > 0;
    if (!notify && !track) {
        LastStack.valid = false;
        return;
    }
    InNotification = true;
    try {
        if (track)
            RecordStack(raiseAddress);
        else
            LastStack.valid = false;
        if (notify)
            CallNotifiers(ThrownException{type, object, reinterpret_cast<std::uintptr_t>(raiseAddress), false});
    } catch (...) {
    }
    InNotification = false;
}

} // namespace detail

bool InstallExceptionHooks()
{
    if (!detail::ThrowHookReady())
        return false;
    HookUsers.fetch_add(1);
    return true;
}

void RemoveExceptionHooks()
{
    int users = HookUsers.load();
    while (users > 0 && !HookUsers.compare_exchange_weak(users, users - 1)) {
    }
}

int AddExceptionNotifier(ExceptionNotifier notifier)
{
    NotifierRegistry &registry = Registry();
    std::unique_lock lock(registry.mutex);
    const int id = registry.nextId++;
    registry.notifiers.emplace_back(id, std::move(notifier));
    return id;
}

void RemoveExceptionNotifier(int id)
{
    NotifierRegistry &registry = Registry();
    ExceptionNotifier removed;
    {
        std::unique_lock lock(registry.mutex);
        for (auto it = registry.notifiers.begin(); it != registry.notifiers.end(); ++it) {
            if (it->first == id) {
                removed = std::move(it->second);
                registry.notifiers.erase(it);
                break;
            }
        }
    }
    // Whatever the notifier holds is released outside the lock.
}

void StartStackTracking()
{
    detail::PrepareStackCapture();
    StackTrackers.fetch_add(1);
}

void StopStackTracking()
{
    int trackers = StackTrackers.load();
    while (trackers > 0 && !StackTrackers.compare_exchange_weak(trackers, trackers - 1)) {
    }
}

std::optional<std::vector<std::uintptr_t>> LastExceptionStack()
{
    if (!LastStack.valid)
        return std::nullopt;
    std::vector<std::uintptr_t> stack;
    stack.reserve(static_cast<std::size_t>(LastStack.count));
    for (int i = 0; i < LastStack.count; ++i)
        stack.push_back(reinterpret_cast<std::uintptr_t>(LastStack.frames[static_cast<std::size_t>(i)]));
    return stack;
}

std::u16string DemangledName(std::string_view symbol)
{
    const std::string name(symbol);
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    return FromUtf8(status == 0 && demangled ? std::string_view(demangled.get()) : std::string_view(name));
}

std::u16string TypeName(const std::type_info &type)
{
    return DemangledName(type.name());
}

std::optional<std::u16string> ExceptionMessage(const ThrownException &thrown)
{
    if (thrown.type == nullptr || thrown.object == nullptr)
        return std::nullopt;
    // The runtime's own catch test: can a handler for std::exception take this object, and where does its
    // std::exception part start?
    void *base = thrown.object;
    if (!typeid(std::exception).__do_catch(thrown.type, &base, 1))
        return std::nullopt;
    const char *what = static_cast<const std::exception *>(base)->what();
    return FromUtf8(what != nullptr ? std::string_view(what) : std::string_view());
}

} // namespace corvane::platform

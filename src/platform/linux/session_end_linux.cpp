/*
 * Turns termination signals and the system bus's shutdown announcement into calls of one handler
 * with a SessionEndRequest. Only the first watch alive in the process installs signal handlers.
 * Its handler writes the signal number as a byte into a non-blocking pipe, and a socket notifier
 * on the pipe's read end reads it on the Qt event loop, so the callback never runs in signal
 * context. Destroying that watch restores the earlier signal actions, closes the pipe and clears
 * both flags, so a later watch can take the signals again.
 */
#include "platform/session_end.h"

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::platform {

namespace {

constexpr std::array<int, 3> TerminationSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::size_t ReadBatch = 16;

// The signal handler may only touch these: the pipe's write end and a lock-free flag.
int signalPipe[2] = {-1, -1};
std::atomic<bool> signalSeen{false};
// Set by the first watch; watches created while it lives only listen on the system bus.
std::atomic<bool> watchExists{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (signalSeen.exchange(true)) {
        // Asked before and still running: the default action ends the process once this handler returns.
        struct sigaction defaultAction
        {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signalNumber, &defaultAction, nullptr);
        ::raise(signalNumber);
    } else {
        // The three caught signal numbers fit in one byte; ReadSignals turns the byte back into an
        // int.
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up, so a lost byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    }
    // Restored so code the signal interrupted does not see errno changed by write.
    errno = savedErrno;
}

class LinuxSessionEndWatch final : public QObject, public SessionEndWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxSessionEndWatch)

public:
    explicit LinuxSessionEndWatch(std::function<void(const SessionEndRequest &)> handler)
        : m_handler(std::move(handler))
    {
        // The exchange claims signal ownership in one step, so two watches cannot both install
        // handlers.
        if (!watchExists.exchange(true)) {
            m_ownsSignals = true;
            CatchSignals();
        }
        // logind tells every listener before it powers off or restarts; without a system bus nothing arrives.
        m_systemBusConnected = QDBusConnection::systemBus().connect(
            u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
            u"PrepareForShutdown"_s, this, SLOT(OnPrepareForShutdown(bool)));
    }

    ~LinuxSessionEndWatch() override
    {
        if (m_systemBusConnected) {
            QDBusConnection::systemBus().disconnect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                                    u"org.freedesktop.login1.Manager"_s, u"PrepareForShutdown"_s, this,
                                                    SLOT(OnPrepareForShutdown(bool)));
        }
        if (!m_ownsSignals)
            return;
        // False when pipe2 failed: nothing was installed, so only the flags are reset.
        if (m_catching) {
            for (std::size_t i = 0; i < TerminationSignals.size(); ++i)
                ::sigaction(TerminationSignals[i], &m_previousActions[i], nullptr);
            // The notifier goes before the descriptors close, so it never watches a closed one.
            m_notifier.reset();
            ::close(signalPipe[0]);
            ::close(signalPipe[1]);
            signalPipe[0] = signalPipe[1] = -1;
        }
        signalSeen = false;
        watchExists = false;
    }

    bool CatchesSignals() const override { return m_catching; }

private Q_SLOTS:
    void OnPrepareForShutdown(bool starting)
    {
        // false announces that a planned shutdown was called off.
        if (starting)
            m_handler(SessionEndRequest{SessionEndCause::SystemShutdown, 0});
    }

private:
    void CatchSignals()
    {
        // Without a pipe the watch stays on the bus alone and CatchesSignals reports false.
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, &LinuxSessionEndWatch::ReadSignals);
        signalSeen = false;
        struct sigaction action
        {};
        action.sa_handler = OnTerminationSignal;
        // Blocking all three during the handler keeps another listed signal from interleaving with
        // the exchange on signalSeen and the raise.
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : TerminationSignals)
            sigaddset(&action.sa_mask, signalNumber);
        // System calls the signal interrupts are restarted instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < TerminationSignals.size(); ++i)
            ::sigaction(TerminationSignals[i], &action, &m_previousActions[i]);
        m_catching = true;
    }

    void ReadSignals()
    {
        std::array<unsigned char, ReadBatch> bytes{};
        for (;;) {
            // Drains the pipe in batches: 20 waiting bytes read as 16, then 4, then -1 with
            // EAGAIN, which ends the loop.
            const ssize_t count = ::read(signalPipe[0], bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            for (ssize_t i = 0; i < count; ++i)
                m_handler(SessionEndRequest{SessionEndCause::Signal, static_cast<int>(bytes[i])});
        }
    }

    std::function<void(const SessionEndRequest &)> m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Indexed like TerminationSignals.
    std::array<struct sigaction, TerminationSignals.size()> m_previousActions{};
    bool m_ownsSignals = false;
    bool m_catching = false;
    bool m_systemBusConnected = false;
};

} // namespace

std::unique_ptr<SessionEndWatch> WatchSessionEnd(std::function<void(const SessionEndRequest &)> handler)
{
    return std::make_unique<LinuxSessionEndWatch>(std::move(handler));
}

} // namespace corvane::platform

#include "session_end_linux.moc"

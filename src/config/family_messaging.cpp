/*
 * Scrambles and unscrambles text with a key by shifting each UTF-16 unit, and sends numbered
 * messages to the family's background monitor through a FamilyBus, logging each attempt. MsgEn and
 * MsgDe share one routine that differs only in the shift's sign, so MsgDe with the same key undoes
 * MsgEn. SendMessageToMonitor logs the message number first, returns true only for Delivered, and
 * logs the reason for every other outcome.
 */
#include "config/family_messaging.h"

#include "diagnostics/logwriter.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// ERROR_TIMEOUT: the code the family's tools log for a monitor that did not answer in time.
constexpr std::uint32_t TimeoutErrorCode = 1460;
const QString Place = u"SendMessageToMonitor"_s;

// Character i moves by key character j (cycling through the key) plus half the key's length, modulo 2^16.
void Scramble(QString &text, const QString &key, int direction)
{
    // Empty text or an empty key leaves text unchanged; the empty-key check also keeps the modulo
    // on j from dividing by zero.
    if (text.isEmpty() || key.isEmpty())
        return;
    const unsigned k = static_cast<unsigned>(key.size() / 2) % 256u;
    qsizetype j = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned shift = key.at(j).unicode() + k;
        const unsigned c = text.at(i).unicode();
        const unsigned result = direction > 0 ? c + shift : c - shift;
        // The mask keeps results in 16 bits so that both directions wrap and stay exact inverses:
        // 65 minus a shift of 99 becomes 65502, and 65502 plus 99 masks back to 65.
        text[i] = QChar(static_cast<char16_t>(result & 0xFFFFu));
        j = (j + 1) % key.size();
    }
}

} // namespace

void MsgEn(QString &text, const QString &key)
{
    Scramble(text, key, +1);
}

void MsgDe(QString &text, const QString &key)
{
    Scramble(text, key, -1);
}

QString PasswordScrambleKey()
{
    return QStringLiteral(CORVANE_PASSWORD_SCRAMBLE_KEY);
}

bool SendMessageToMonitor(platform::FamilyBus &bus, std::uint32_t message, std::int64_t param1, std::int64_t param2,
                          std::uint32_t timeoutMs)
{
    CommonLogRunEvent(Place, u"Msg="_s + QString::number(message));
    const auto result = bus.SendToMonitor(message, param1, param2, std::chrono::milliseconds(timeoutMs));
    switch (result) {
    case platform::MonitorDelivery::Delivered:
        return true;
    case platform::MonitorDelivery::Unreachable:
        CommonLogErrorEvent(Place, u"CreateFileMapping fail"_s, QString::fromStdU16String(bus.LastError()), true, 0);
        return false;
    case platform::MonitorDelivery::Unreadable:
        CommonLogErrorEvent(Place, u"MapViewOfFile fail"_s, QString::fromStdU16String(bus.LastError()), true, 0);
        return false;
    case platform::MonitorDelivery::NotRunning:
        CommonLogRunEvent(Place, u"Monitor is not found"_s);
        return false;
    case platform::MonitorDelivery::TimedOut:
        CommonLogRunEvent(Place, u"Timeout"_s);
        // A time-out is logged twice, once as a run event and once as an error carrying the
        // time-out code.
        CommonLogErrorEvent(Place, u"Timeout"_s, QString(), true, TimeoutErrorCode);
        return false;
    case platform::MonitorDelivery::Failed:
        break;
    }
    // Only Failed reaches here; the logged text names the call used, PostMessage for a zero
    // time-out and SendMessage otherwise.
    CommonLogErrorEvent(Place, timeoutMs == 0 ? u"PostMessage fail"_s : u"SendMessage fail WM_TRAYSTART"_s,
                        QString::fromStdU16String(bus.LastError()), true, 0);
    return false;
}

} // namespace corvane

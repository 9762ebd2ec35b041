#pragma once

#include "platform/family_bus.h"

#include <QString>

#include <cstdint>

namespace corvane {

/// The family's notification; parameter 2 means that the configuration folder moved.
inline constexpr char16_t MonitorCommandMessageName[] = u"WM_MONITOR_COMMAND by Kestrum";
inline constexpr std::int64_t MonitorCommandFolderChanged = 2;

/// Scrambles text in place with key (the inverse of MsgDe).
void MsgEn(QString &text, const QString &key);

/// Unscrambles text in place with key (the inverse of MsgEn).
void MsgDe(QString &text, const QString &key);

/// The fixed word that scrambles stored passwords of the family.
QString PasswordScrambleKey();

/// Delivers a message to the family's background monitor when it runs; a time-out of 0 posts it.
bool SendMessageToMonitor(platform::FamilyBus &bus, std::uint32_t message, std::int64_t param1, std::int64_t param2,
                          std::uint32_t timeoutMs);

} // namespace corvane

#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace corvane {

class TBrixRegistry;

/// The per-user key that this program shares with the family's other tools (below HKEY_CURRENT_USER).
inline constexpr char16_t SharedRegistryKey[] = u"Software\\Ostrelware\\System Manager";

/// How many one-digit flags the "Settings" value holds.
inline constexpr int CommonFlagCount = 14;
/// The position of the flag that makes forms use the system's own window caption.
inline constexpr int IsNativeCaptionPosition = 7;
/// The position of the flag that tells whether the desktop's work area starts below the top of the screen.
inline constexpr int WorkAreaBelowTopPosition = 2;

/// The settings that the family's tools keep in the shared key. This program acts on IsNativeCaption and
/// UserEmail only; everything else is carried from load to save so that a save never loses a sibling's values.
struct TCommonSettings
{
    /// Flag positions 1 to 14 at indexes 0 to 13.
    std::array<bool, CommonFlagCount> Flags{};

    std::int32_t UpdateSpeed = 0;
    std::int32_t CustomUpdateSpeed = 0;
    std::int32_t MaxBackupItems = 0;
    std::int32_t ProxyPort = 0;
    std::int32_t AutoCheckEvery = 0;
    std::int32_t NotifyWindowTransparent = 0;
    std::int32_t NotifyWindowTime = 0;

    QString UserEmail;
    QString ProxyServer;
    QString ProxyName;
    /// Plain text in memory only: stored scrambled, and never logged or shown.
    QString ProxyPassword;

    /// The flag at a position from 1 to 14; false outside that range.
    bool Flag(int position) const;
    /// Sets the flag at a position from 1 to 14; other positions are ignored.
    void SetFlag(int position, bool value);
    /// Whether forms use the system's own window caption instead of the skinned one.
    bool IsNativeCaption() const { return Flag(IsNativeCaptionPosition); }

    bool operator==(const TCommonSettings &) const = default;
};

/// The named older form of a flag position ("ShowIcon" for 4), or nullptr for positions 1, 2 and 14.
const char16_t *CommonFlagValueName(int position);

/// Opens a key of the current user (perUser) or of the machine for reading or, creating it, for writing; logs a
/// failed open for writing unless quiet. The 64-bit view applies to machine keys under WOW64 only. The caller
/// closes the key.
bool CommonOpenRegistryKey(TBrixRegistry &registry, bool perUser, const QString &key, bool forWriting, bool view64,
                           bool quiet);

/// Reads the shared key into settings; values that are missing keep what settings held. When the key cannot be
/// opened, the work-area flag takes workAreaBelowTop. Answers whether the key was opened.
bool ReadCommonSettings(TBrixRegistry &registry, TCommonSettings &settings, bool workAreaBelowTop);

/// Writes every value of settings, and configFolder as "SaveDir", into the shared key, creating it. False when
/// the key cannot be opened; a write that fails after its retry raises ERegistryException.
bool WriteCommonSettings(TBrixRegistry &registry, const TCommonSettings &settings, const QString &configFolder);

} // namespace corvane

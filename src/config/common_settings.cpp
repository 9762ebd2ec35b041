/*
 * Reads and writes the shared settings under SharedRegistryKey in the current user's root, keeping
 * the flags in two forms: a digit string in one value and, the older form, one named Boolean per
 * position. Tables pairing value names with member pointers drive the loops over integer and plain
 * string values, so a value is added by a table entry rather than by a new read or write.
 * ReadCommonSettings opens the key read-only and quietly, then reads the flags before the values.
 * WriteCommonSettings opens it for writing and writes both flag forms. Positions run from 1 to
 * CommonFlagCount.
 */
#include "config/common_settings.h"

#include "config/family_messaging.h"
#include "diagnostics/logwriter.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The older form of the flags: one named Boolean per position, none for positions 1, 2 and 14.
constexpr std::array<const char16_t *, CommonFlagCount> FlagValueNames = {
    nullptr,
    nullptr,
    u"BackupItems",
    u"ShowIcon",
    u"ShowIconOnlyEvent",
    u"ShowIconCPU",
    u"IsNativeCaption",
    u"AutoApplyStartupProfile",
    u"ProxyAutoDetect",
    u"ProxyUse",
    u"AutoCheckUpdate",
    u"AutoHideMenu",
    u"AutoSaveStartupProfile",
    nullptr,
};

// The integer values, in the order the save writes the first two and the last four of them.
struct IntegerValue
{
    const char16_t *name;
    // Pointer to the member the value fills, so one loop reads, and one helper writes, every
    // integer.
    std::int32_t TCommonSettings::*member;
};

constexpr IntegerValue UpdateSpeedValue{u"UpdateSpeed", &TCommonSettings::UpdateSpeed};
constexpr IntegerValue CustomUpdateSpeedValue{u"CustomUpdateSpeed", &TCommonSettings::CustomUpdateSpeed};
constexpr IntegerValue MaxBackupItemsValue{u"MaxBackupItems", &TCommonSettings::MaxBackupItems};
constexpr IntegerValue ProxyPortValue{u"ProxyPort", &TCommonSettings::ProxyPort};
constexpr IntegerValue NotifyWindowTransparentValue{u"NotifyWindowTransparent",
                                                    &TCommonSettings::NotifyWindowTransparent};
constexpr IntegerValue NotifyWindowTimeValue{u"NotifyWindowTime", &TCommonSettings::NotifyWindowTime};
constexpr IntegerValue AutoCheckEveryValue{u"AutoCheckEvery", &TCommonSettings::AutoCheckEvery};

constexpr std::array<IntegerValue, 7> IntegerValues = {
    UpdateSpeedValue,    CustomUpdateSpeedValue,       MaxBackupItemsValue,  ProxyPortValue,
    AutoCheckEveryValue, NotifyWindowTransparentValue, NotifyWindowTimeValue};

struct StringValue
{
    const char16_t *name;
    QString TCommonSettings::*member;
};

constexpr std::array<StringValue, 3> PlainStringValues = {
    StringValue{u"UserEmail", &TCommonSettings::UserEmail},
    StringValue{u"ProxyServer", &TCommonSettings::ProxyServer},
    StringValue{u"ProxyName", &TCommonSettings::ProxyName},
};

constexpr char16_t SettingsValue[] = u"Settings";
constexpr char16_t ProxyPasswordValue[] = u"ProxyPassword";
constexpr char16_t SaveDirValue[] = u"SaveDir";

QString Name(const char16_t *name)
{
    return QString::fromUtf16(name);
}

bool AllDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void ReadFlags(TBrixRegistry &registry, TCommonSettings &settings)
{
    QString flags;
    // A Settings value with any non-digit character is logged and dropped, falling back to the
    // named Booleans as if it were absent.
    if (registry.ValueExists(Name(SettingsValue))) {
        flags = registry.ReadString(Name(SettingsValue));
        if (!AllDigits(flags)) {
            CommonLogErrorEvent(u"LoadCommonSettings"_s, u"sett fail"_s, u"Settings="_s + flags, true,
                                registry.LastError());
            flags.clear();
        }
    }
    // Any string at least CommonFlagCount long is used alone: character position-1 sets flag
    // position, any character other than '0' counts as set, and characters past the count are
    // ignored; a string beginning "10" sets flag 1 and clears flag 2.
    if (flags.size() >= CommonFlagCount) {
        for (int position = 1; position <= CommonFlagCount; ++position)
            settings.SetFlag(position, flags.at(position - 1) != u'0');
        return;
    }
    // Set before the named values so that a stored IsNativeCaption still overrides it.
    settings.SetFlag(IsNativeCaptionPosition, IsWindowsVista());
    for (int position = 1; position <= CommonFlagCount; ++position) {
        // Positions with no name keep whatever they held before the read.
        if (const char16_t *name = CommonFlagValueName(position)) {
            if (const std::optional<bool> value = registry.ReadBool(Name(name)))
                settings.SetFlag(position, *value);
        }
    }
}

void ReadValues(TBrixRegistry &registry, TCommonSettings &settings)
{
    for (const IntegerValue &value : IntegerValues) {
        // A missing or unreadable integer leaves the member at its prior value.
        if (const std::optional<std::int32_t> number = registry.ReadInteger(Name(value.name)))
            settings.*value.member = *number;
    }
    for (const StringValue &value : PlainStringValues) {
        if (registry.ValueExists(Name(value.name)))
            settings.*value.member = registry.ReadString(Name(value.name));
    }
    if (registry.ValueExists(Name(ProxyPasswordValue))) {
        // The stored text passes through MsgEn with PasswordScrambleKey before it becomes
        // ProxyPassword; WriteCommonSettings applies MsgDe with the same key.
        QString password = registry.ReadString(Name(ProxyPasswordValue));
        MsgEn(password, PasswordScrambleKey());
        settings.ProxyPassword = password;
    }
}

void WriteInteger(TBrixRegistry &registry, const TCommonSettings &settings, const IntegerValue &value)
{
    registry.WriteInteger(Name(value.name), settings.*value.member);
}

} // namespace

bool TCommonSettings::Flag(int position) const
{
    // Positions are 1-based; 0 or CommonFlagCount+1 read as false rather than reaching Flags.at.
    if (position < 1 || position > CommonFlagCount)
        return false;
    return Flags.at(static_cast<std::size_t>(position - 1));
}

void TCommonSettings::SetFlag(int position, bool value)
{
    if (position < 1 || position > CommonFlagCount)
        return;
    Flags.at(static_cast<std::size_t>(position - 1)) = value;
}

const char16_t *CommonFlagValueName(int position)
{
    if (position < 1 || position > CommonFlagCount)
        return nullptr;
    return FlagValueNames.at(static_cast<std::size_t>(position - 1));
}

bool CommonOpenRegistryKey(TBrixRegistry &registry, bool perUser, const QString &key, bool forWriting, bool view64,
                           bool quiet)
{
    registry.SetRootKey(perUser ? RegistryRootKey::CurrentUser : RegistryRootKey::LocalMachine);
    // The wide view is asked for only on the machine-wide root, and only when view64 is set and
    // IsWow64 is true; per-user keys always open without it.
    const bool wide = !perUser && view64 && IsWow64();
    const bool opened = forWriting ? registry.OpenKey(key, true, wide) : registry.OpenKeyReadOnly(key, wide);
    // A failed read-only open, or a quiet one, returns false without logging.
    if (!opened && forWriting && !quiet) {
        CommonLogErrorEvent(u"OpenRegistryKey"_s, u"Can't open key"_s,
                            u"Key="_s + key + u", CurrentUser="_s + (perUser ? u'1' : u'0'), true,
                            registry.LastError());
    }
    return opened;
}

bool ReadCommonSettings(TBrixRegistry &registry, TCommonSettings &settings, bool workAreaBelowTop)
{
    if (!CommonOpenRegistryKey(registry, true, Name(SharedRegistryKey), false, false, true)) {
        // Without the key nothing is read: only these two flags get values, from IsWindowsVista
        // and the caller's probe, and false tells the caller the key was missing.
        settings.SetFlag(IsNativeCaptionPosition, IsWindowsVista());
        settings.SetFlag(WorkAreaBelowTopPosition, workAreaBelowTop);
        return false;
    }
    ReadFlags(registry, settings);
    ReadValues(registry, settings);
    registry.CloseKey();
    return true;
}

bool WriteCommonSettings(TBrixRegistry &registry, const TCommonSettings &settings, const QString &configFolder)
{
    if (!CommonOpenRegistryKey(registry, true, Name(SharedRegistryKey), true, false, false))
        return false;
    // Closes the key also when a write raises.
    struct KeyCloser
    {
        TBrixRegistry &registry;
        ~KeyCloser() { registry.CloseKey(); }
    } closer{registry};

    WriteInteger(registry, settings, UpdateSpeedValue);
    WriteInteger(registry, settings, CustomUpdateSpeedValue);
    QString flags;
    // The digit string and then each named Boolean are written from the same flags, so a reader of
    // either form gets the same positions.
    for (int position = 1; position <= CommonFlagCount; ++position)
        flags += settings.Flag(position) ? u'1' : u'0';
    registry.WriteString(Name(SettingsValue), flags);
    for (int position = 1; position <= CommonFlagCount; ++position) {
        if (const char16_t *name = CommonFlagValueName(position))
            registry.WriteBool(Name(name), settings.Flag(position));
    }
    WriteInteger(registry, settings, MaxBackupItemsValue);
    // SaveDir takes the configFolder argument, not a member of settings.
    registry.WriteString(Name(SaveDirValue), configFolder);
    for (const StringValue &value : PlainStringValues)
        registry.WriteString(Name(value.name), settings.*value.member);
    QString password = settings.ProxyPassword;
    MsgDe(password, PasswordScrambleKey());
    registry.WriteString(Name(ProxyPasswordValue), password);
    WriteInteger(registry, settings, ProxyPortValue);
    WriteInteger(registry, settings, NotifyWindowTransparentValue);
    WriteInteger(registry, settings, NotifyWindowTimeValue);
    WriteInteger(registry, settings, AutoCheckEveryValue);
    return true;
}

} // namespace corvane

/*
 * Gives each localisation test a temporary program folder holding bin/Language, its own registry
 * file in that folder, and a TBrixTrans built on a QObject named "Data". SetUp makes the folders
 * and then calls Recreate, which replaces the translator. Tests write language files into the
 * folder and set or read values under one fixed key of the registry file; each registry helper
 * opens its own TBrixRegistry on that file.
 */
#include "translation_fixture.h"

#include "support/registry_wrapper.h"
#include "ui/translation/widget_adapters.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

const QString LanguageKey = u"\\Software\\Ostrelware\\System Manager"_s;

} // namespace

QByteArray Utf16LeFile(const QString &text)
{
    QString crlf = text;
    // Turns each LF into CR LF, so "a\nb" becomes "a\r\nb"; a CR LF already in the text would
    // become CR CR LF.
    crlf.replace(u"\n"_s, u"\r\n"_s);
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // FF FE is the little-endian byte order mark, given with an explicit length of two bytes.
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(crlf));
}

void TranslationFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // mkpath makes bin and bin/Language in one call; the translator is given bin, with a trailing
    // slash, as its program folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"bin/Language"_s));
    m_data.setObjectName(u"Data"_s);
    Recreate(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TranslationFixture::Recreate(const QLocale &locale)
{
    // On the first call, from SetUp, the pointer is still null and delete does nothing.
    delete m_trans;
    TBrixTransEnvironment environment{m_dir.filePath(u"bin"_s) + u'/', QString(), RegistryFile(), locale};
    m_trans = new TBrixTrans(MakeWidgetAdapters(), std::move(environment), &m_data);
    LoadBrixTrans1Properties(*m_trans);
}

void TranslationFixture::TranslateAll(QObject &form)
{
    Trans().TranslateConstants();
    Trans().TranslateComponent(&form);
}

QString TranslationFixture::LanguageFolder() const
{
    return m_dir.filePath(u"bin/Language"_s);
}

void TranslationFixture::WriteLanguageFile(const QString &name, const QString &text) const
{
    WriteRawLanguageFile(name, Utf16LeFile(text));
}

void TranslationFixture::WriteRawLanguageFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(LanguageFolder() + u'/' + name);
    // Truncate makes a second write of the same name replace the old file rather than leave old
    // bytes behind.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::filesystem::path TranslationFixture::RegistryFile() const
{
    // Converting through UTF-16 keeps non-ASCII characters of the temporary path intact.
    return std::filesystem::path(m_dir.filePath(u"registry.reg"_s).toStdU16String());
}

void TranslationFixture::CreateLanguageKey() const
{
    TBrixRegistry registry(RegistryFile());
    ASSERT_TRUE(registry.OpenKey(LanguageKey, true));
    registry.CloseKey();
}

void TranslationFixture::WriteLanguageKeyString(const QString &name, const QString &value) const
{
    TBrixRegistry registry(RegistryFile());
    ASSERT_TRUE(registry.OpenKey(LanguageKey, true));
    registry.WriteString(name, value);
    registry.CloseKey();
}

void TranslationFixture::WriteLanguageKeyNumber(const QString &name, int value) const
{
    TBrixRegistry registry(RegistryFile());
    ASSERT_TRUE(registry.OpenKey(LanguageKey, true));
    registry.WriteInteger(name, value);
    registry.CloseKey();
}

QString TranslationFixture::LanguageKeyString(const QString &name) const
{
    TBrixRegistry registry(RegistryFile());
    // Opened read-only, so asking about a missing key returns empty and does not create the key.
    if (!registry.OpenKeyReadOnly(LanguageKey))
        return {};
    return registry.ReadString(name);
}

bool TranslationFixture::LanguageKeyExists() const
{
    TBrixRegistry registry(RegistryFile());
    return registry.KeyExists(LanguageKey);
}

} // namespace corvane::test

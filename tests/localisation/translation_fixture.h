#pragma once

#include "localisation/translator.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane::test {

/// A program folder with its "Language" folder, a private registry, and BrixTrans1 with this program's
/// properties on a data module named "Data".
class TranslationFixture : public ::testing::Test
{
public:
    void SetUp() override;

    /// The translation component under test.
    TBrixTrans &Trans() { return *m_trans; }
    /// Creates the component again, for a locale of the test's choice.
    void Recreate(const QLocale &locale);
    /// Translates the message table, then form, in the current language, as a language choice does.
    void TranslateAll(QObject &form);

    /// The folder language files are read from.
    QString LanguageFolder() const;
    /// Writes a language file as UTF-16LE with the byte order mark; "\n" becomes CR LF.
    void WriteLanguageFile(const QString &name, const QString &text) const;
    /// Writes a language file byte for byte.
    void WriteRawLanguageFile(const QString &name, const QByteArray &bytes) const;

    /// The registry file of this test.
    std::filesystem::path RegistryFile() const;
    /// Creates the language key below Software\ (RegistryLangPath of BrixTrans1).
    void CreateLanguageKey() const;
    /// Writes a string value into the language key, creating the key.
    void WriteLanguageKeyString(const QString &name, const QString &value) const;
    /// Writes a number into the language key, creating the key.
    void WriteLanguageKeyNumber(const QString &name, int value) const;
    /// A string value of the language key; empty when it or the key is missing.
    QString LanguageKeyString(const QString &name) const;
    /// Whether the language key exists.
    bool LanguageKeyExists() const;

private:
    QTemporaryDir m_dir;
    QObject m_data;
    TBrixTrans *m_trans = nullptr;
};

/// UTF-16LE bytes of text with the byte order mark, "\n" written as CR LF.
QByteArray Utf16LeFile(const QString &text);

} // namespace corvane::test

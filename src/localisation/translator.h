#pragma once

#include "localisation/component_adapter.h"
#include "localisation/name_value_list.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class TBrixMemIniFile;

/// Where the translation component finds its files and its user's choices.
struct TBrixTransEnvironment
{
    /// Folder of the running program, ending in a separator.
    QString programFolder;
    /// Folder of the language files, ending in a separator, as the system knows it for this program (beside it, or
    /// where an install put them); empty: LanguagePath below programFolder.
    QString languageFolder;
    /// File of the per-user registry that holds the language values.
    std::filesystem::path registryFile;
    /// The user's locale, whose language is offered while the registry names none.
    QLocale locale;

    /// The running program's folder and language folder, the user's registry and the system locale.
    static TBrixTransEnvironment ForThisProgram();
};

/// A text of a form that a language file can set: the section and key it is read from, and the component it is
/// set on (the form's own name for its caption).
struct TranslatableKey
{
    QString section;
    QString key;
    QString component;

    bool operator==(const TranslatableKey &) const = default;
};

/// Translates forms and the numbered message table from language files (UTF-16LE INI files).
class TBrixTrans final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrixTrans)

public:
    TBrixTrans(ComponentAdapters adapters, TBrixTransEnvironment environment, QObject *parent = nullptr);
    ~TBrixTrans() override;

    /// The language file whose texts are built into the forms.
    const QString &DefaultLang() const { return m_defaultLang; }
    void SetDefaultLang(const QString &value) { m_defaultLang = value; }
    /// The language file in use, trimmed and in lower case; empty until a language is chosen.
    const QString &CurrentLang() const { return m_currentLang; }
    /// Folder of the language files below the program folder.
    const QString &LanguagePath() const { return m_languagePath; }
    void SetLanguagePath(const QString &value) { m_languagePath = value; }
    /// Key below HKEY_CURRENT_USER\Software\ that holds the language values.
    const QString &RegistryLangPath() const { return m_registryLangPath; }
    void SetRegistryLangPath(const QString &value) { m_registryLangPath = value; }
    /// The numbered message table in the language last applied to it.
    const QStringList &ConstantList() const { return m_constantList; }
    void SetConstantList(const QStringList &rows) { m_constantList = rows; }
    /// Row of the message table; empty for a row that does not exist.
    QString Const(int row) const;
    /// A text the current language file holds under section and key; empty when it holds none.
    QString LanguageText(const QString &section, const QString &key) const { return ReadLanguageText(section, key); }
    /// Redirection and exclusion rules as name=value rows.
    const QStringList &IgnoreList() const { return m_ignoreList.Rows(); }
    void SetIgnoreList(const QStringList &rows) { m_ignoreList.Assign(rows); }
    /// For each translated form (and "ConstList" for the message table) the language it was last given.
    const QStringList &TranslatedState() const { return m_translatedState.Rows(); }
    /// Folder of the running program, ending in a separator.
    const QString &ProgramFolder() const { return m_environment.programFolder; }
    /// Folder the language files are read and listed from: the environment's, else LanguagePath below the program.
    QString LanguageFolder() const;
    /// The adapters the forms' components are reached through.
    ComponentAdapters &Adapters() { return m_adapters; }

    /// Makes value the current language, records it in the registry and reads its file.
    void SetCurrentLang(const QString &value);
    /// Picks the language from the registry when none is set: the stored choice, else the installer's language;
    /// with neither the current language stays unset, which means the default one.
    void ReadRegistryLanguage();
    /// The language file of the user's locale, to offer while no language is recorded in the registry; empty when
    /// that is the default language, when its file is not there, or when a language is recorded.
    QString OfferedLanguage();
    /// The user's locale, as the environment gives it.
    const QLocale &Locale() const { return m_environment.locale; }
    /// Brings the message table into the current language.
    void TranslateConstants();
    /// Translates the components a form (or the data module) owns and, for a form, its caption.
    void TranslateComponent(QObject *component, const QString &suffix = QString());
    /// Forgets that a form was translated, so it is translated again when next shown.
    void ForgetComponent(QObject *component, const QString &suffix = QString());
    /// The keys TranslateComponent reads for the component's texts, in walk order; reads no file, changes nothing.
    std::vector<TranslatableKey> CollectKeys(QObject &component, const QString &suffix = QString()) const;

private:
    struct Lookup;
    // Where the walk takes a text from: the language file when translating, a recorder when collecting keys.
    using TextSource = std::function<QString(const QString &section, const QString &key, const QObject &object)>;
    struct OwnedComponent
    {
        QPointer<QObject> object;
        ComponentAdapters::Match match;
    };
    struct RegistryLanguage
    {
        std::optional<QString> language;
        std::optional<int> installLanguage;
    };

    QString LanguageFilePath() const;
    void LoadLanguageFile();
    QString ReadLanguageText(const QString &section, const QString &key) const;
    void RecordLanguageInRegistry();
    RegistryLanguage ReadRegistryLanguageValues();
    void ResolveLanguage();
    void CollectOwned(const QObject &owner, std::vector<OwnedComponent> &components) const;
    void TranslateOwned(const QObject &form, const QString &formKey, const TextSource &source) const;
    void TranslateOne(QObject &object, const ComponentAdapters::Match &match, const QString &formKey,
                      const TextSource &source) const;
    bool LookupText(Lookup &lookup, QString key, QString &text) const;
    bool LookupSubKey(Lookup &lookup, const QString &key, QString &text) const;
    void TranslateFormCaption(QObject &form, const ComponentAdapter &adapter, const QString &formKey,
                              const TextSource &source) const;
    QString MessageSection() const;

    ComponentAdapters m_adapters;
    TBrixTransEnvironment m_environment;
    QString m_defaultLang;
    QString m_currentLang;
    QString m_languagePath;
    QString m_registryLangPath;
    QStringList m_constantList;
    NameValueList m_ignoreList;
    NameValueList m_translatedState;
    std::unique_ptr<TBrixMemIniFile> m_languageFile;
};

/// Gives BrixTrans1 the property values of this program's data module.
void LoadBrixTrans1Properties(TBrixTrans &trans);

} // namespace corvane

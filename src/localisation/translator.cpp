/*
 * Translates forms, their owned components and the numbered message table from a UTF-16LE INI
 * language file. The current language comes from an explicit choice, else the registry (a stored
 * name or an installer identifier), else the default. m_translatedState records, per state key,
 * the language a form or the message table last received, so repeated calls do nothing until the
 * language changes. A translation gathers the component tree through ComponentAdapters, then sets
 * texts, with m_ignoreList redirecting sections and keys or excluding components. CollectKeys
 * reruns the same walk with a recording source instead of the file.
 */
#include "localisation/translator.h"

#include "diagnostics/logwriter.h"
#include "localisation/comma_text.h"
#include "localisation/ignore_list.h"
#include "localisation/language_id.h"
#include "localisation/message_table.h"
#include "support/ini_file.h"
#include "support/registry_wrapper.h"
#include "support/brix_utils.h"
#include "platform/environment.h"
#include "platform/registry_store.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The shipped language files are some tens of kilobytes; a larger file is not read.
constexpr std::size_t MaxLanguageFileSize = 4 * 1024 * 1024;

const QString ConstListState = u"ConstList"_s;
const QString InitialConstListLang = u"english.lng"_s;
const QString DefaultLanguagePath = u"Language/"_s;
const QString DefaultRegistryLangPath = u"Company\\Program\\"_s;
const QString SoftwareKey = u"Software\\"_s;
const QString LanguageValueName = u"Language"_s;
const QString LanguageInstallValueName = u"LanguageInstall"_s;
const QString DataModuleName = u"Data"_s;

QString ExceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

// Must run inside a catch handler, because it rethrows std::current_exception to read the message.
void LogFailure(const QString &function, const QString &parameters)
{
    CommonLogErrorEvent(function, ExceptionText(std::current_exception()), parameters);
}

// Exact, case-sensitive comparison of class names.
bool IsOneOf(const QString &className, std::initializer_list<QStringView> names)
{
    for (const QStringView name : names) {
        if (className == name)
            return true;
    }
    return false;
}

} // namespace

// What the walk knows about the component being translated; Section and Replace change as its keys are read.
struct TBrixTrans::Lookup
{
    QObject &object;
    QString formKey;
    QString className;
    QString section;
    bool replace = false;
    // Referenced for the duration of one TranslateOne call only.
    const TextSource &source;
};

TBrixTrans::TBrixTrans(ComponentAdapters adapters, TBrixTransEnvironment environment, QObject *parent)
    : QObject(parent), m_adapters(std::move(adapters)), m_environment(std::move(environment)),
      m_languagePath(DefaultLanguagePath), m_registryLangPath(DefaultRegistryLangPath)
{
    // Marks the message table as already in english.lng, the language DefaultConstantList builds.
    // TranslateConstants therefore reads no file while that stays the current language.
    m_translatedState.SetValue(ConstListState, InitialConstListLang);
}

TBrixTrans::~TBrixTrans() = default;

TBrixTransEnvironment TBrixTransEnvironment::ForThisProgram()
{
    // An empty path leaves languageFolder empty, so LanguageFolder falls back to LanguagePath
    // below the program folder.
    const std::filesystem::path languages = platform::ProgramLanguageFolder();
    QString languageFolder;
    if (!languages.empty())
        languageFolder = QFile::decodeName(languages.c_str()) + u'/';
    return {QCoreApplication::applicationDirPath() + u'/', languageFolder, platform::DefaultRegistryStoreFile(),
            QLocale::system()};
}

QString TBrixTrans::LanguageFolder() const
{
    if (!m_environment.languageFolder.isEmpty())
        return m_environment.languageFolder;
    // The parts are joined as they stand; a doubled separator is harmless.
    return m_environment.programFolder + m_languagePath;
}

QString TBrixTrans::Const(int row) const
{
    // Out-of-range rows, negative or too large, give an empty string.
    return row >= 0 && row < m_constantList.size() ? m_constantList.at(row) : QString();
}

QString TBrixTrans::MessageSection() const
{
    // A parent named "MainData" reads section "MainData-const"; an unnamed or absent parent reads
    // "Data-const".
    const QString owner = parent() ? parent()->objectName() : QString();
    return (owner.isEmpty() ? DataModuleName : owner) + u"-const"_s;
}

QString TBrixTrans::LanguageFilePath() const
{
    // The stored language comes from files other programs and people edit: only its file name counts, so that a
    // name with folders in it ("../../x") never leads out of the language folder.
    const QString name = QFileInfo(m_currentLang).fileName();
    const QString folderPath = LanguageFolder();
    const QString path = folderPath + name;
    // An exact match is used directly, which avoids listing the folder.
    if (name.isEmpty() || FileExistsWow64(path))
        return path;
    // CurrentLang is kept in lower case, while the files may be named "Russian.lng": look the name up without
    // regard to case, as a case-insensitive file system would.
    const QDir folder(folderPath);
    // Hidden and system files are listed too, so such attributes do not hide a language file.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    // With no match the exact path is returned, and loading it yields an empty file.
    return path;
}

void TBrixTrans::LoadLanguageFile()
{
    // A missing file reads as an empty one, which leaves every text as it is.
    m_languageFile =
        std::make_unique<TBrixMemIniFile>(LanguageFilePath(), platform::TextEncoding::Utf16LE, MaxLanguageFileSize);
}

QString TBrixTrans::ReadLanguageText(const QString &section, const QString &key) const
{
    // Null until a language file has been loaded, which reads as no text.
    return m_languageFile ? m_languageFile->ReadString(section, key, QString()) : QString();
}

void TBrixTrans::RecordLanguageInRegistry()
{
    TBrixRegistry registry(m_environment.registryFile);
    if (!registry.OpenKey(SoftwareKey + m_registryLangPath, false))
        return; // the key belongs to the family's installer; it is never created here
    try {
        registry.WriteString(LanguageValueName, m_currentLang);
    } catch (const ERegistryException &e) {
        // A failed write is logged with the registry's last error, and the key is still closed
        // below.
        CommonLogErrorEvent(u"SetCurrentLang"_s, e.Message(), u"Lang="_s + m_currentLang, true, registry.LastError());
    }
    registry.CloseKey();
}

TBrixTrans::RegistryLanguage TBrixTrans::ReadRegistryLanguageValues()
{
    RegistryLanguage values;
    TBrixRegistry registry(m_environment.registryFile);
    if (!registry.OpenKeyReadOnly(SoftwareKey + m_registryLangPath))
        return values;
    // A stored Language value takes precedence; LanguageInstall is read only when Language is
    // absent.
    if (registry.ValueExists(LanguageValueName)) {
        values.language = registry.ReadString(LanguageValueName);
    } else if (registry.ValueExists(LanguageInstallValueName)) {
        // Installers store the identifier as text; a number stored as such is taken as it is.
        if (const auto number = registry.ReadInteger(LanguageInstallValueName)) {
            values.installLanguage = *number;
        } else {
            bool ok = false;
            const int id = Trim(registry.ReadString(LanguageInstallValueName)).toInt(&ok);
            values.installLanguage = ok ? id : 0;
        }
    }
    registry.CloseKey();
    return values;
}

void TBrixTrans::SetCurrentLang(const QString &value)
{
    try {
        // Normalised before use, so " Russian.LNG " is recorded and looked up as "russian.lng".
        m_currentLang = Trim(value).toLower();
        RecordLanguageInRegistry();
        LoadLanguageFile();
    } catch (...) {
        LogFailure(u"SetCurrentLang"_s, u"Lang="_s + value);
    }
}

void TBrixTrans::ResolveLanguage()
{
    // The registry is consulted only while no language is set.
    if (m_currentLang.isEmpty())
        ReadRegistryLanguage();
    // A language whose file is missing falls back to m_defaultLang; no file is loaded for it here.
    if (m_currentLang.isEmpty() || !FileExistsWow64(LanguageFilePath()))
        m_currentLang = m_defaultLang;
}

void TBrixTrans::TranslateConstants()
{
    try {
        ResolveLanguage();
        const QString state = m_translatedState.Value(ConstListState).value_or(QString());
        // The table still holds its built-in texts and the default language is current, so there
        // is nothing to read.
        if (state.isEmpty() && m_currentLang == m_defaultLang)
            return;
        if (state == m_currentLang)
            return;
        const QString section = MessageSection();
        // Keys are row numbers in decimal, so row 161 is read from key "161". Rows the file lacks
        // keep the text they already have.
        for (qsizetype row = 0; row < m_constantList.size(); ++row) {
            const QString text = ReadLanguageText(section, QString::number(row));
            if (!text.isEmpty())
                m_constantList[row] = text;
        }
        // Recorded only after all rows are read, so a failure before this point leaves the state
        // unchanged.
        m_translatedState.SetValue(ConstListState, m_currentLang);
    } catch (...) {
        LogFailure(u"TranslateConstants"_s, u"Lang="_s + m_currentLang);
    }
}

void TBrixTrans::TranslateComponent(QObject *component, const QString &suffix)
{
    if (!component)
        return;
    const QString name = component->objectName();
    try {
        ResolveLanguage();
        // With a suffix, texts come from sections keyed by the suffix, while the state key joins
        // name and suffix. For example, form "Opts" with suffix "Wizard" reads "Wizard-…" sections
        // and records state under "OptsWizard".
        const QString formKey = suffix.isEmpty() ? name : suffix;
        const QString stateKey = name + suffix;
        const QString translatedInto = m_translatedState.Value(stateKey).value_or(QString());
        // A never-translated form in the default language, or one already in the current language,
        // keeps its texts as they are.
        if (translatedInto.isEmpty() && m_currentLang == m_defaultLang)
            return;
        if (translatedInto == m_defaultLang && m_currentLang == m_defaultLang)
            return;
        if (translatedInto == m_currentLang)
            return;
        // Recorded before the walk, so a form that fails part way is not retried until the
        // language changes or ForgetComponent runs.
        m_translatedState.SetValue(stateKey, m_currentLang);

        const TextSource fromFile = [this](const QString &section, const QString &key, const QObject &) {
            return ReadLanguageText(section, key);
        };
        TranslateOwned(*component, formKey, fromFile);

        // Only a form gets UpdateLang and a caption; for a data module, only its owned components
        // are translated.
        const ComponentAdapters::Match match = m_adapters.Find(*component);
        if (match.adapter && match.adapter->IsForm(*component)) {
            match.adapter->UpdateLang(*component);
            TranslateFormCaption(*component, *match.adapter, formKey, fromFile);
        }
    } catch (...) {
        LogFailure(u"TranslateComponent"_s, u"Component="_s + name);
    }
}

void TBrixTrans::ForgetComponent(QObject *component, const QString &suffix)
{
    // State is left alone while the application is shutting down.
    if (!component || QCoreApplication::closingDown())
        return;
    try {
        m_translatedState.Remove(component->objectName() + suffix);
    } catch (...) {
        // Forgetting happens while a form is destroyed; nothing may escape from there.
    }
}

std::vector<TranslatableKey> TBrixTrans::CollectKeys(QObject &component, const QString &suffix) const
{
    std::vector<TranslatableKey> keys;
    // The same walk as a translation, with a source that records what it is asked for and answers nothing.
    const TextSource recorder = [&keys](const QString &section, const QString &key, const QObject &object) {
        keys.push_back({section, key, object.objectName()});
        return QString();
    };
    const QString formKey = suffix.isEmpty() ? component.objectName() : suffix;
    TranslateOwned(component, formKey, recorder);
    const ComponentAdapters::Match match = m_adapters.Find(component);
    if (match.adapter && match.adapter->IsForm(component))
        TranslateFormCaption(component, *match.adapter, formKey, recorder);
    return keys;
}

// Depth first in child order. A child without an adapter is not collected, but its children are
// still searched. An adapter can stop the descent through WalkOwned. Unnamed children are skipped
// because their keys are built from the name.
void TBrixTrans::CollectOwned(const QObject &owner, std::vector<OwnedComponent> &components) const
{
    for (QObject *child : owner.children()) {
        ComponentAdapters::Match match = m_adapters.Find(*child);
        if (match.adapter && match.adapter->IsForm(*child))
            continue; // a form of its own, translated when it is shown
        const bool walkOwned = !match.adapter || match.adapter->WalkOwned(*child);
        if (match.adapter && !child->objectName().isEmpty())
            components.push_back({child, std::move(match)});
        if (walkOwned)
            CollectOwned(*child, components);
    }
}

void TBrixTrans::TranslateOwned(const QObject &form, const QString &formKey, const TextSource &source) const
{
    // Take the components first: setting a text may make a control rebuild parts of itself.
    std::vector<OwnedComponent> components;
    CollectOwned(form, components);
    for (const OwnedComponent &component : components) {
        // The QPointer is null when an earlier text change destroyed this component.
        if (!component.object)
            continue;
        // Each component has its own try block, so one failure is logged and the walk goes on.
        try {
            TranslateOne(*component.object, component.match, formKey, source);
        } catch (...) {
            LogFailure(u"TranslateComponent"_s, u"Component="_s + component.object->objectName());
        }
    }
}

void TBrixTrans::TranslateOne(QObject &object, const ComponentAdapters::Match &match, const QString &formKey,
                              const TextSource &source) const
{
    const ComponentAdapter &adapter = *match.adapter;
    const QString &className = match.className;
    const QString name = object.objectName();

    // The default section is formKey-className, such as "Main-TSpTBXItem". A row
    // "Main-mnuFile-replace=Shared" switches the section and turns on replace mode; the same row
    // with an empty value excludes the component.
    Lookup lookup{object, formKey, className, formKey + u'-' + className, false, source};
    if (const auto replace = m_ignoreList.Value(formKey + u'-' + name + u"-replace"_s)) {
        if (replace->isEmpty())
            return; // the component is excluded from translation
        lookup.section = *replace;
        lookup.replace = true;
    }

    // All three helpers share the one lookup, so a section change made for one key carries over to
    // the component's later keys.
    const auto setText = [&](ComponentText which, const QString &key) {
        QString text;
        if (LookupText(lookup, key, text))
            adapter.SetText(object, which, text);
    };
    const auto setSubKeyText = [&](ComponentText which, const QString &key) {
        QString text;
        if (LookupSubKey(lookup, key, text))
            adapter.SetText(object, which, text);
    };
    const auto setItems = [&](bool keepIndex) {
        QString text;
        if (!LookupSubKey(lookup, name + u"-items"_s, text))
            return;
        // The selected index is read before the items are replaced and restored only when SetItems
        // reports success.
        const int index = keepIndex ? adapter.ItemIndex(object) : -1;
        if (adapter.SetItems(object, ParseCommaText(text)) && keepIndex)
            adapter.SetItemIndex(object, index);
    };
    const QString hintKey = name + u"-hint"_s;

    // Dispatch on the adapter's class name; a class matching no branch gets no texts.
    if (IsOneOf(className, {u"TAction", u"TSpTBXSpeedButton", u"TSpTBXButton"})) {
        setText(ComponentText::Caption, name);
        setText(ComponentText::Hint, hintKey);
    } else if (IsOneOf(className, {u"TSpTBXItem", u"TSpTBXSubmenuItem", u"TSpTBXLabel", u"TSpTBXDockablePanelPlus",
                                   u"TSpTBXDockablePanel", u"TSpTBXCheckBox", u"TSpTBXGroupBox", u"TSpTBXTabSheet",
                                   u"TSpTBXTabItem", u"TSpTBXRadioButton"})) {
        setText(ComponentText::Caption, name);
    } else if (className == u"TImage") {
        setText(ComponentText::Hint, hintKey);
    } else if (IsOneOf(className, {u"TSaveDialog", u"TOpenDialog"})) {
        setText(ComponentText::Title, name);
    } else if (className == u"TSpTBXComboBox") {
        setItems(true);
        setText(ComponentText::Hint, hintKey);
    } else if (className == u"TSpTBXListBox") {
        setItems(true);
    } else if (className == u"TStrList") {
        setItems(false);
    } else if (className == u"TSpTBXRadioGroup") {
        setText(ComponentText::Caption, name);
        setItems(false);
    } else if (className == u"TTreeView") {
        // Node texts come from keys such as "tvMain-items0" and "tvMain-items1", one per existing
        // node.
        const int nodes = adapter.NodeCount(object);
        for (int i = 0; i < nodes; ++i) {
            QString text;
            if (LookupSubKey(lookup, name + u"-items"_s + QString::number(i), text))
                adapter.SetNodeText(object, i, text);
        }
    } else if (className == u"TBrixTntListView") {
        const int columns = adapter.ColumnCount(object);
        for (int i = 0; i < columns; ++i) {
            QString text;
            if (LookupSubKey(lookup, name + u"-columns"_s + QString::number(i), text))
                adapter.SetColumnCaption(object, i, text);
        }
        adapter.RebuildColumns(object);
        const int groups = adapter.GroupCount(object);
        for (int i = 0; i < groups; ++i) {
            QString text;
            if (LookupSubKey(lookup, name + u"-group"_s + QString::number(i), text))
                adapter.SetGroupHeader(object, i, text);
        }
        setSubKeyText(ComponentText::ResetCaption, name + u"-reset"_s);
        setSubKeyText(ComponentText::AutoSizeCaption, name + u"-autosize"_s);
    }
}

// In replace mode a row "formKey-key" maps the key to another key within the redirected section,
// and an empty value excludes this text. Without such a row the section returns to
// formKey-className and stays there for later keys. The key is taken by value, so the mapping does
// not affect the caller's key.
bool TBrixTrans::LookupText(Lookup &lookup, QString key, QString &text) const
{
    if (lookup.replace) {
        if (const auto target = m_ignoreList.Value(lookup.formKey + u'-' + key)) {
            if (target->isEmpty())
                return false;
            key = *target;
        } else {
            lookup.section = lookup.formKey + u'-' + lookup.className;
        }
    }
    text = lookup.source(lookup.section, key, lookup.object);
    return !text.isEmpty();
}

bool TBrixTrans::LookupSubKey(Lookup &lookup, const QString &key, QString &text) const
{
    // A text can have its own "-replace" row: an empty value excludes it, and a nonempty one
    // becomes the section and turns on replace mode before LookupText runs.
    if (const auto section = m_ignoreList.Value(lookup.formKey + u'-' + key + u"-replace"_s)) {
        if (section->isEmpty())
            return false;
        lookup.section = *section;
        lookup.replace = true;
    }
    return LookupText(lookup, key, text);
}

void TBrixTrans::TranslateFormCaption(QObject &form, const ComponentAdapter &adapter, const QString &formKey,
                                      const TextSource &source) const
{
    // Any ignore-list row named exactly after the form key, whatever its value, leaves the caption
    // untouched.
    if (m_ignoreList.Contains(formKey))
        return;
    QString section = formKey;
    QString key = formKey + u"-name"_s;
    const auto replaceSection = m_ignoreList.Value(formKey + u"-name-replace"_s);
    const auto replaceKey = m_ignoreList.Value(key);
    // Redirection needs both rows: a nonempty "formKey-name-replace" section and a "formKey-name"
    // key. Otherwise the caption is read from section formKey, key formKey-name.
    if (replaceSection && !replaceSection->isEmpty() && replaceKey) {
        section = *replaceSection;
        key = *replaceKey;
    }
    const QString text = source(section, key, form);
    if (!text.isEmpty())
        adapter.SetText(form, ComponentText::Caption, text);
}

void TBrixTrans::ReadRegistryLanguage()
{
    try {
        const RegistryLanguage stored = ReadRegistryLanguageValues();
        if (stored.language) {
            const QString language = Trim(*stored.language).toLower();
            // The default language is set directly, so no file is loaded and nothing is written
            // back to the registry.
            if (language == m_defaultLang)
                m_currentLang = language;
            else
                SetCurrentLang(language);
            return;
        }
        if (stored.installLanguage) {
            // For example, 1049 gives russian.lng. SetCurrentLang also writes it as the Language
            // value, so later starts take the branch above.
            SetCurrentLang(LanguageFileForId(*stored.installLanguage));
            return;
        }
        // Nothing recorded: the default language, until the user picks another (the menu offers the locale's).
    } catch (...) {
        LogFailure(u"ReadRegistryLanguage"_s, QString());
    }
}

QString TBrixTrans::OfferedLanguage()
{
    try {
        const RegistryLanguage stored = ReadRegistryLanguageValues();
        // Any recorded value, including an unparsable installer identifier stored as 0, suppresses
        // the offer.
        if (stored.language || stored.installLanguage)
            return {};
        const QString language = LanguageFileForId(LanguageIdForLocale(m_environment.locale));
        if (language == m_defaultLang || !QFileInfo::exists(LanguageFolder() + language))
            return {};
        return language;
    } catch (...) {
        LogFailure(u"OfferedLanguage"_s, QString());
        return {};
    }
}

void LoadBrixTrans1Properties(TBrixTrans &trans)
{
    trans.SetDefaultLang(u"english.lng"_s);
    // This path begins with a separator while the program folder ends with one, giving the doubled
    // separator LanguageFolder accepts.
    trans.SetLanguagePath(u"/Language/"_s);
    trans.SetRegistryLangPath(u"Ostrelware\\System Manager\\"_s);
    // A table of MessageTableRows rows, so TranslateConstants reads keys "0" to "360".
    trans.SetConstantList(DefaultConstantList());
    trans.SetIgnoreList(DefaultIgnoreList());
}

} // namespace corvane

// The shipped language files against the program's own windows: english.lng must reproduce every text the
// windows show, and every other file must carry exactly the keys of english.lng with the markers its texts need.

#include "config/configuration_folder.h"
#include "engine/condition_kind.h"
#include "engine/task_status.h"
#include "engine/power_operations.h"
#include "engine/shutdown_engine.h"
#include "engine/shutdown_settings.h"
#include "localisation/translator.h"
#include "localisation/comma_text.h"
#include "localisation/message_table.h"
#include "platform/autostart.h"
#include "helpers/family_bus_double.h"
#include "platform/idle.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "support/ini_file.h"
#include "helpers/fake_clock.h"
#include "ui/about_form.h"
#include "ui/confirm_window.h"
#include "ui/controls/list_view.h"
#include "ui/shared_resources.h"
#include "ui/error_dialog.h"
#include "ui/shutdown_manager.h"
#include "translation_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Failure messages and printed values show texts as text.
static std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

namespace corvane {
namespace {

const QString EnglishFile = u"english.lng"_s;
const QString MessageSection = u"Data-const"_s;
const QByteArray ByteOrderMark("\xFF\xFE", 2);
const QString LineBreakMarker = u"#10#13"_s;
// Every item list key of the probe file gets this many items, more than any list of the windows holds.
constexpr int ProbeItems = 8;

// Lists the windows fill by code from other translated texts (the action buttons' captions, the delay rows of the
// message table, the running programs): a language file carries no items for them.
const std::set<QString> CodeFilledLists{
    u"shutdown_manager-TSpTBXComboBox/SpTBXComboBox1-items"_s.toLower(),
    u"shutdown_manager-TSpTBXListBox/DelayListBox-items"_s.toLower(),
    u"shutdown_manager-TSpTBXListBox/ProcessesListBox-items"_s.toLower(),
};

// Texts the windows show that no language file changes, each a pattern for the places Snapshot names: the
// program's name in the captions, the skin names, the language menu (named after the files), the about box's name,
// maker and web address, and the confirmation window's delays, built from the message table when it is created.
const QStringList UntranslatedByDesign{
    u"^shutdown_manager:title$"_s,
    u"^ShutdownConfirmWindow:title$"_s,
    u"^ErrorMessageFormBrx3:title$"_s,
    u"TBrixTitleBar"_s,
    u"^shutdown_manager/SpTBXSubmenuItem2/QAction#\\d+:text$"_s,
    u"/sbmLanguage[:/]"_s,
    u"^shutdown_manager/popOptions/QAction#\\d+:text$"_s,
    u"^frmAbout/.*/Label[134]:text$"_s,
    u"^ShutdownConfirmWindow/TntPopupMenu1/"_s,
    // Why a condition kind cannot be chosen here: the status's words, which the [Status] section translates.
    u"/ConditionRadioGroup/QRadioButton#\\d+:hint$"_s,
};

std::filesystem::path PathOf(const QString &text)
{
    return std::filesystem::path(text.toStdU16String());
}

QString KeyName(const QString &section, const QString &key)
{
    return (section + u'/' + key).toLower();
}

void WriteLanguageFile(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    file.write(test::Utf16LeFile(text));
}

// The path of object below form: object names, or the class and place among its siblings where it has none.
QString PathBelow(const QObject &object, const QObject &form)
{
    QStringList parts;
    for (const QObject *o = &object; o && o != &form; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty()) {
            const QObject *parent = o->parent();
            const auto index = parent ? parent->children().indexOf(const_cast<QObject *>(o)) : 0;
            part = QString::fromLatin1(o->metaObject()->className()) + u'#' + QString::number(index);
        }
        parts.prepend(part);
    }
    return form.objectName() + (parts.isEmpty() ? QString() : u'/' + parts.join(u'/'));
}

// What the user can read in a window: captions, hints, titles, items, columns, tabs and menu texts, by place.
using TextMap = std::map<QString, QString>;

void AddText(TextMap &texts, const QString &place, const QString &text)
{
    texts[place] = text;
}

void SnapshotObject(TextMap &texts, const QObject &object, const QString &path)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(&object)) {
        AddText(texts, path + u":text"_s, button->text());
        AddText(texts, path + u":hint"_s, button->toolTip());
    } else if (const auto *label = qobject_cast<const QLabel *>(&object)) {
        AddText(texts, path + u":text"_s, label->text());
        AddText(texts, path + u":hint"_s, label->toolTip());
    } else if (const auto *group = qobject_cast<const QGroupBox *>(&object)) {
        AddText(texts, path + u":title"_s, group->title());
    } else if (const auto *combo = qobject_cast<const QComboBox *>(&object)) {
        AddText(texts, path + u":hint"_s, combo->toolTip());
        for (int i = 0; i < combo->count(); ++i)
            AddText(texts, path + u":item"_s + QString::number(i), combo->itemText(i));
    } else if (const auto *list = qobject_cast<const QListWidget *>(&object)) {
        for (int i = 0; i < list->count(); ++i)
            AddText(texts, path + u":item"_s + QString::number(i), list->item(i)->text());
    } else if (const auto *tree = qobject_cast<const QTreeWidget *>(&object)) {
        for (int i = 0; i < tree->columnCount(); ++i)
            AddText(texts, path + u":column"_s + QString::number(i), tree->headerItem()->text(i));
        if (const auto *view = qobject_cast<const TBrixTntListView *>(&object)) {
            AddText(texts, path + u":reset"_s, view->ResetCaption());
            AddText(texts, path + u":autosize"_s, view->AutoSizeCaption());
        }
    } else if (const auto *tabs = qobject_cast<const QTabWidget *>(&object)) {
        for (int i = 0; i < tabs->count(); ++i)
            AddText(texts, PathBelow(*tabs->widget(i), *tabs->window()) + u":tab"_s, tabs->tabText(i));
    } else if (const auto *menu = qobject_cast<const QMenu *>(&object)) {
        AddText(texts, path + u":title"_s, menu->title());
    } else if (const auto *action = qobject_cast<const QAction *>(&object)) {
        AddText(texts, path + u":text"_s, action->text());
    } else if (const auto *dock = qobject_cast<const QDockWidget *>(&object)) {
        AddText(texts, path + u":title"_s, dock->windowTitle());
    }
}

TextMap Snapshot(const std::vector<QObject *> &forms)
{
    TextMap texts;
    for (const QObject *form : forms) {
        if (const auto *window = qobject_cast<const QWidget *>(form))
            AddText(texts, form->objectName() + u":title"_s, window->windowTitle());
        for (const QObject *child : form->findChildren<QObject *>())
            SnapshotObject(texts, *child, PathBelow(*child, *form));
    }
    return texts;
}

bool UntranslatedOnPurpose(const QString &place)
{
    for (const QString &pattern : UntranslatedByDesign) {
        if (QRegularExpression(pattern).match(place).hasMatch())
            return true;
    }
    return false;
}

// A language file as the program reads it: sections, keys and values, names compared without regard to case.
struct LanguageFile
{
    // Lower-cased "section/key" to value.
    std::map<QString, QString> values;

    static LanguageFile Read(const QString &path)
    {
        LanguageFile file;
        const TBrixMemIniFile ini(path, platform::TextEncoding::Utf16LE);
        for (const QString &section : ini.ReadSections()) {
            for (const QString &key : ini.ReadSection(section))
                file.values[KeyName(section, key)] = ini.ReadString(section, key, QString());
        }
        return file;
    }

    std::set<QString> Keys() const
    {
        std::set<QString> keys;
        for (const auto &[key, value] : values)
            keys.insert(key);
        return keys;
    }
};

QString SourceLanguageFolder()
{
    return qEnvironmentVariable("CORVANE_TEST_SOURCE_DIR") + u"/lang/"_s;
}

// Every window of the program with the data module they share, over a private program folder whose "Language"
// folder holds the shipped files.
class ProgramWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_programFolder = m_dir.filePath(u"program"_s) + u'/';
        ASSERT_TRUE(QDir().mkpath(LanguageFolder()));
        const QDir shipped(SourceLanguageFolder());
        for (const QString &name : shipped.entryList({u"*.lng"_s}, QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), LanguageFolder() + name)) << name;

        const std::filesystem::path registry = PathOf(m_dir.filePath(u"registry.reg"_s));
        m_configuration = std::make_unique<TConfiguration>(ConfigurationServices{m_programFolder, registry, &m_bus});
        m_configuration->SetConfigFolder(m_dir.filePath(u"config"_s) + u'/');
        m_data = std::make_unique<TData>(
            TBrixTransEnvironment{m_programFolder, QString(), registry, QLocale(QLocale::English)});
        m_autostart = platform::OpenAutostartEntries(PathOf(m_dir.filePath(u"autostart"_s)));
        m_settings = std::make_unique<TShutdownSettings>(*m_configuration, *m_autostart,
                                                         StartupCommand(PathOf(m_programFolder + u"corvane"_s)));
        m_powerService = platform::CreatePowerService();
        m_power = std::make_unique<PowerOperations>(*m_powerService, m_clock);
        m_idle = platform::CreateIdleTimeSource();
        m_processes = platform::CreateProcessLister(PathOf(m_dir.filePath(u"no-proc"_s)));
        m_engine =
            std::make_unique<TShutdownEngine>(TEngineServices{*m_power, m_clock, m_cpuUsage, *m_idle, *m_processes});

        // Seams that keep every button away from the browser, the real confirmation window and the sampler.
        const TShutdownManagerContext context{
            .configuration = *m_configuration,
            .data = *m_data,
            .settings = *m_settings,
            .engine = *m_engine,
            .trayAvailable = [] { return true; },
            .openUrl = [](const QString &) { return true; },
            .confirm = [](const QString &) { return SchedulerQuestions::ConfirmCancel; },
            .folderDialogs = nullptr,
            .showAbout = [] {},
            .stopCpuWatch = [] {},
            .pixelsPerInch = 96};
        ShowShutdownManager(m_mainWindow, context, QString());
        m_confirm = std::make_unique<TShutdownConfirmWindow>(m_data->FormContext());
        m_about = std::make_unique<TfrmAbout>(m_data->FormContext());
        m_error = std::make_unique<TErrorMessageFormBrx3>(m_data->FormContext(),
                                                          TErrorDialogActions{[] { return true; }, [] {}, [] {}});
        m_forms = {m_mainWindow.get(), m_confirm.get(), m_about.get(), m_error.get(), m_data.get()};
    }

    void TearDown() override
    {
        m_error.reset();
        m_about.reset();
        m_confirm.reset();
        m_mainWindow.reset();
        m_engine.reset();
        m_settings.reset();
        m_data.reset();
    }

    TBrixTrans &Trans() const { return m_data->BrixTrans1(); }
    QString LanguageFolder() const { return m_programFolder + u"Language/"_s; }

    /// Makes a language current and applies it to the message table and every window; the main window then
    /// rebuilds its texts made from message rows and captions, as after a language choice.
    void Apply(const QString &language) const
    {
        Trans().SetCurrentLang(language);
        Trans().TranslateConstants();
        for (QObject *form : m_forms)
            Trans().TranslateComponent(form);
        m_mainWindow->UpdateTexts();
    }

    /// The keys the windows read, by lower-cased "section/key", with the component each belongs to.
    std::map<QString, TranslatableKey> ProgramKeys() const
    {
        std::map<QString, TranslatableKey> keys;
        for (QObject *form : m_forms) {
            for (const TranslatableKey &key : Trans().CollectKeys(*form))
                keys.emplace(KeyName(key.section, key.key), key);
        }
        return keys;
    }

    std::vector<QObject *> m_forms;
    TShutdownEngine &Engine() const { return *m_engine; }
    Tshutdown_manager &MainWindow() const { return *m_mainWindow; }

private:
    QTemporaryDir m_dir;
    QString m_programFolder;
    test::FakeClock m_clock;
    std::atomic<std::int32_t> m_cpuUsage{0};
    test::RecordingFamilyBus m_bus;
    std::unique_ptr<TConfiguration> m_configuration;
    std::unique_ptr<TData> m_data;
    std::unique_ptr<platform::AutostartEntries> m_autostart;
    std::unique_ptr<TShutdownSettings> m_settings;
    std::unique_ptr<platform::PowerService> m_powerService;
    std::unique_ptr<PowerOperations> m_power;
    std::unique_ptr<platform::IdleTimeSource> m_idle;
    std::unique_ptr<platform::ProcessLister> m_processes;
    std::unique_ptr<TShutdownEngine> m_engine;
    std::unique_ptr<Tshutdown_manager> m_mainWindow;
    std::unique_ptr<TShutdownConfirmWindow> m_confirm;
    std::unique_ptr<TfrmAbout> m_about;
    std::unique_ptr<TErrorMessageFormBrx3> m_error;
};

TEST_F(ProgramWindows, EnglishFileReproducesEveryTextTheWindowsShow)
{
    const TextMap designed = Snapshot(m_forms);

    // A probe language gives every key the windows read a text of its own, so that a text which no key reaches
    // keeps its English and stands out.
    QString probe;
    int number = 0;
    for (const auto &[name, key] : ProgramKeys()) {
        if (CodeFilledLists.contains(name))
            continue;
        const QString mark = u"\u2039"_s + QString::number(++number);
        QString value = mark + u'\u203A';
        if (key.key.endsWith(u"-items"_s, Qt::CaseInsensitive)) {
            QStringList items;
            for (int i = 0; i < ProbeItems; ++i)
                items << mark + u'.' + QString::number(i) + u'\u203A';
            value = items.join(u',');
        }
        probe += u'[' + key.section + u"]\n"_s + key.key + u'=' + value + u'\n';
    }
    const QStringList messages = DefaultConstantList();
    probe += u'[' + MessageSection + u"]\n"_s;
    for (int row = 0; row < messages.size(); ++row) {
        if (!messages.at(row).isEmpty())
            probe += QString::number(row) + u"=\u2039"_s + QString::number(++number) + u"\u203A\n"_s;
    }
    WriteLanguageFile(LanguageFolder() + u"probe.lng"_s, probe);
    Apply(u"probe.lng"_s);
    const TextMap probed = Snapshot(m_forms);
    for (const auto &[place, text] : probed) {
        if (!text.isEmpty() && designed.at(place) == text && !UntranslatedOnPurpose(place))
            ADD_FAILURE() << place << " shows \"" << text << "\", which no language file key reaches";
    }

    Apply(EnglishFile);
    const TextMap english = Snapshot(m_forms);
    for (const auto &[place, text] : designed) {
        // A key for a text the window leaves empty (a hint) is one English has no use for.
        const bool emptyAndUnused = text.isEmpty() && english.at(place) == probed.at(place);
        if (!emptyAndUnused) {
            EXPECT_EQ(english.at(place), text) << place;
        }
    }
}

TEST_F(ProgramWindows, EnglishFileHoldsOnlyKeysTheProgramReadsAndTheWholeMessageTable)
{
    const LanguageFile english = LanguageFile::Read(LanguageFolder() + EnglishFile);
    const std::map<QString, TranslatableKey> programKeys = ProgramKeys();
    const QStringList messages = DefaultConstantList();

    // The status's words are read by key, not from a window.
    std::map<QString, QString> statusWords;
    const TStatusWords defaults;
    for (const TStatusWordKey &word : StatusWordKeys())
        statusWords.emplace(KeyName(u"Status"_s, QString::fromUtf16(word.key)), defaults.*word.member);
    for (const TConditionKind *kind : ConditionKinds()) {
        for (const TKindWord &word : kind->Words())
            statusWords.emplace(KeyName(u"Status"_s, QString::fromUtf16(word.key)), QString::fromUtf16(word.english));
    }
    for (const auto &[name, text] : statusWords) {
        const auto found = english.values.find(name);
        if (found == english.values.end())
            ADD_FAILURE() << name << " is missing";
        else
            EXPECT_EQ(found->second, text) << name;
    }
    for (const auto &[name, value] : english.values) {
        if (name.startsWith(MessageSection.toLower() + u'/'))
            continue;
        if (name.startsWith(u"status/"_s)) {
            EXPECT_TRUE(statusWords.contains(name)) << name << " is a word the status does not have";
            continue;
        }
        EXPECT_TRUE(programKeys.contains(name)) << name << " is a key no window reads";
        EXPECT_FALSE(CodeFilledLists.contains(name)) << name << " would be overwritten by code";
    }
    for (int row = 0; row < messages.size(); ++row) {
        const auto found = english.values.find(KeyName(MessageSection, QString::number(row)));
        if (messages.at(row).isEmpty()) {
            EXPECT_TRUE(found == english.values.end()) << "row " << row << " is not one this program uses";
        } else if (found == english.values.end()) {
            ADD_FAILURE() << "row " << row << " (" << messages.at(row) << ") is missing";
        } else {
            EXPECT_EQ(found->second, messages.at(row)) << "row " << row;
        }
    }
}

// The status line, the tray's tool tip, the notices and the question before Exit speak the chosen language, even
// before the window is first shown.
TEST_F(ProgramWindows, TheStatusSpeaksTheChosenLanguage)
{
    TShutdownAction delay;
    delay.Condition = CondDelay;
    delay.Seconds = 1800;
    Engine().Tasks().Add(delay);
    ASSERT_TRUE(Engine().Start());

    MainWindow().ApplyLanguage(u"french.lng"_s);
    EXPECT_TRUE(StatusText(TaskStatus(Engine())).startsWith(u"Extinction dans 30 min (à "_s))
        << StatusText(TaskStatus(Engine())).toStdString();
    EXPECT_EQ(StatusWords().exitQuestion.arg(ActionNoun(Restart)),
              u"Une action programmée attend (redémarrage). Quitter et l’annuler ?"_s);

    MainWindow().ApplyLanguage(u"english.lng"_s);
    EXPECT_TRUE(StatusText(TaskStatus(Engine())).startsWith(u"Power off in 30 min (at "_s));
    Engine().Stop();
    SetStatusWords({});
}

// The character a text's "&" makes its keyboard accelerator, lower-cased; none when it has none ("&&" is an "&").
std::optional<QChar> AcceleratorOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return std::nullopt;
}

// Whether a control of window can be on screen: nothing between them is hidden, but for the pages a stacked
// widget (or a tab widget) hides while another page is shown.
bool CanBeShown(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget; w != nullptr && w != window; w = w->parentWidget()) {
        if (w->isHidden() && qobject_cast<const QStackedWidget *>(w->parentWidget()) == nullptr)
            return false;
    }
    return true;
}

// Whether two controls can be on screen at once: no stacked widget above both holds them on different pages.
bool ShownTogether(const QWidget *a, const QWidget *b)
{
    for (const QWidget *page = a; page != nullptr; page = page->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(page->parentWidget());
        if (stack == nullptr || !stack->isAncestorOf(b))
            continue;
        if (!page->isAncestorOf(b) && page != b)
            return false;
    }
    return true;
}

struct Accelerated
{
    QString text;
    QChar key;
    const QWidget *widget = nullptr;
};

// Alt with a letter must reach one control: every language gives the controls that can be on screen together, and
// the items of each menu, accelerators of their own.
TEST_F(ProgramWindows, EveryLanguageGivesTheControlsShownTogetherAcceleratorsOfTheirOwn)
{
    const QStringList languages = QDir(LanguageFolder()).entryList({u"*.lng"_s}, QDir::Files, QDir::Name);
    ASSERT_GE(languages.size(), 8);
    for (const QString &language : languages) {
        Apply(language);
        for (QObject *form : m_forms) {
            const auto *window = qobject_cast<const QWidget *>(form);
            if (window == nullptr)
                continue;
            std::vector<Accelerated> controls;
            for (const QWidget *widget : window->findChildren<QWidget *>()) {
                QString text;
                if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
                    text = button->text();
                else if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->buddy())
                    text = label->text();
                else if (const auto *group = qobject_cast<const QGroupBox *>(widget))
                    text = group->title();
                const std::optional<QChar> key = AcceleratorOf(text);
                if (key && CanBeShown(widget, window))
                    controls.push_back({text, *key, widget});
            }
            for (std::size_t i = 0; i < controls.size(); ++i) {
                for (std::size_t j = i + 1; j < controls.size(); ++j) {
                    if (controls[i].key == controls[j].key && ShownTogether(controls[i].widget, controls[j].widget))
                        ADD_FAILURE() << language << ", " << window->objectName() << ": \"" << controls[i].text
                                      << "\" and \"" << controls[j].text << "\" share Alt+" << QString(controls[i].key);
                }
            }
            for (const QMenu *menu : window->findChildren<QMenu *>()) {
                std::map<QChar, QString> taken;
                for (const QAction *action : menu->actions()) {
                    const std::optional<QChar> key = AcceleratorOf(action->text());
                    if (!key || !action->isVisible() || action->isSeparator())
                        continue;
                    const auto [place, added] = taken.emplace(*key, action->text());
                    if (!added)
                        ADD_FAILURE() << language << ", menu " << menu->objectName() << " of " << window->objectName()
                                      << ": \"" << place->second << "\" and \"" << action->text() << "\" share Alt+"
                                      << QString(*key);
                }
            }
        }
    }
}

TEST_F(ProgramWindows, KeysTheProgramDoesNotHaveChangeNothing)
{
    const TextMap designed = Snapshot(m_forms);
    WriteLanguageFile(LanguageFolder() + u"stray.lng"_s,
                      u"[shutdown_manager-TSpTBXButton]\nNoSuchButton=Nope\nSpTBXButton18=Jetzt\n"
                      u"[NoSuchForm-TSpTBXLabel]\nLabel1=Nope\n[Data-const]\n5000=Nope\n-1=Nope\n"_s);
    Apply(u"stray.lng"_s);

    // "Right now" of the main window and of the confirmation window share the one key that exists.
    TextMap expected = designed;
    for (auto &[place, text] : expected) {
        if (place.endsWith(u"/SpTBXButton18:text"_s) || place.endsWith(u"/TntButton2:text"_s))
            text = u"Jetzt"_s;
    }
    EXPECT_EQ(Snapshot(m_forms), expected);
    EXPECT_EQ(Trans().ConstantList(), DefaultConstantList());
}

// ---- Every shipped translation against english.lng ----

QStringList ShippedTranslations()
{
    QStringList names = QDir(SourceLanguageFolder()).entryList({u"*.lng"_s}, QDir::Files, QDir::Name);
    names.removeAll(EnglishFile);
    return names;
}

// The printf-style markers of a text (%s, %d, %.2f, ...), in order.
QStringList FormatMarkers(const QString &text)
{
    static const QRegularExpression marker(u"%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z%]"_s);
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// The "%1", "%2" ... a text fills in, in any order: a translation may place them as its language wants.
QStringList Placeholders(const QString &text)
{
    static const QRegularExpression placeholder(u"%\\d"_s);
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

bool BlankAt(const QString &text, qsizetype index)
{
    return index >= 0 && index < text.size() && text.at(index).isSpace();
}

class ShippedTranslation : public ::testing::TestWithParam<QString>
{};

TEST_P(ShippedTranslation, IsCleanUtf16WithTheKeysAndMarkersOfEnglish)
{
    const QString path = SourceLanguageFolder() + GetParam();
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_TRUE(bytes.startsWith(ByteOrderMark)) << "no UTF-16LE byte order mark";
    ASSERT_EQ(bytes.size() % 2, 0) << "odd number of bytes: cut or not UTF-16";
    QStringDecoder decoder(QStringConverter::Utf16LE);
    const QString text = decoder(bytes.mid(ByteOrderMark.size()));
    ASSERT_FALSE(decoder.hasError());
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(text.count(u'\n'), text.count(u"\r\n"_s)) << "every line ends in CR LF";
    EXPECT_TRUE(text.endsWith(u"\r\n"_s)) << "the last line is complete";
    const QStringList lines = text.split(u"\r\n"_s);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        const bool understood = trimmed.isEmpty() || trimmed.startsWith(u';') ||
                                (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) || trimmed.contains(u'=');
        EXPECT_TRUE(understood) << "line the reader cannot use: " << line;
    }

    const LanguageFile english = LanguageFile::Read(SourceLanguageFolder() + EnglishFile);
    const LanguageFile translation = LanguageFile::Read(path);
    std::vector<QString> missing, extra;
    std::ranges::set_difference(english.Keys(), translation.Keys(), std::back_inserter(missing));
    std::ranges::set_difference(translation.Keys(), english.Keys(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << QStringList(missing.begin(), missing.end()).join(u", "_s);
    EXPECT_TRUE(extra.empty()) << "not in English: " << QStringList(extra.begin(), extra.end()).join(u", "_s);

    for (const auto &[key, original] : english.values) {
        const auto found = translation.values.find(key);
        if (found == translation.values.end())
            continue;
        const QString &translated = found->second;
        EXPECT_FALSE(translated.isEmpty()) << key << " is empty and would leave the previous language";
        EXPECT_EQ(translated.count(LineBreakMarker), original.count(LineBreakMarker)) << key << ": " << translated;
        EXPECT_EQ(FormatMarkers(translated), FormatMarkers(original)) << key << ": " << translated;
        EXPECT_EQ(Placeholders(translated), Placeholders(original)) << key << ": " << translated;
        EXPECT_EQ(translated.count(u'&') > 0, original.count(u'&') > 0) << key << " keeps its accelerator";
        // Blanks at the ends of a caption frame a group box's title; a run of three places the threshold field.
        EXPECT_EQ(BlankAt(translated, 0), BlankAt(original, 0)) << key << ": \"" << translated << '"';
        EXPECT_EQ(BlankAt(translated, translated.size() - 1), BlankAt(original, original.size() - 1))
            << key << ": \"" << translated << '"';
        EXPECT_EQ(translated.contains(u"   "_s), original.contains(u"   "_s)) << key << ": \"" << translated << '"';
        if (key.endsWith(u"-items"_s)) {
            EXPECT_EQ(ParseCommaText(translated).size(), ParseCommaText(original).size()) << key << ": " << translated;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedTranslation, ::testing::ValuesIn(ShippedTranslations()), [](const auto &info) {
    QString name = info.param;
    name.chop(4);
    name.replace(u'-', u'_');
    return name.toStdString();
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShippedTranslation);

} // namespace
} // namespace corvane

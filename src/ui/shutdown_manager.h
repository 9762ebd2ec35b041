#pragma once

#include "config/configuration_folder.h"
#include "engine/scheduler_questions.h"
#include "engine/shutdown_engine.h"
#include "engine/shutdown_settings.h"
#include "ui/base_form.h"
#include "ui/main_window_context.h"
#include "ui/options_menu.h"
#include "ui/quick_page.h"
#include "ui/status_strip.h"
#include "ui/tray.h"
#include "ui/tray_view.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;
QT_END_NAMESPACE

namespace corvane {

class TBrixTBXSpinEdit;
class TBrixTntListView;
class TConditionEditor;
class TConfirmationFlow;
class TProgramClosedEditor;

namespace platform {
struct FamilyNotification;
} // namespace platform

/// The window's outer heights in pixels: the quick-action page, the condition page with one task, with several.
struct TWindowHeights
{
    int QuickPageHeight = 300;
    int SingleConditionHeight = 300;
    int ListPageHeight = 470;

    bool operator==(const TWindowHeights &) const = default;
};

/// The heights for a screen of the given pixels per inch: above 96 each grows by R × 3 + 10, R being
/// (ppi ÷ 96 − 1) × 100 rounded to the nearest whole number (halves to even).
TWindowHeights WindowHeightsFor(double pixelsPerInch);

/// The first command-line argument that starts the program hidden in the tray.
inline constexpr char16_t StartupArgument[] = u"/startup";

/// The program's main window: the quick-action page with its six action buttons and floating panel, the condition
/// page with the task list (a view of the engine's list), the "&Options" menu and the tray icon. It answers the
/// scheduler's question and decides what follows the scheduler's reports.
///
/// The tray icon and its menu are made with the window; the pages, their menus and the status strip only when the
/// window is first shown (or a question needs the action buttons' captions), so a start that waits in the tray never
/// makes them. Until then the controls' accessors answer null, and the pages, once made, show the state of that
/// moment: the task list and whether it runs, the settings, the language and what the computer offers.
class Tshutdown_manager final : public TBrixTntForm, public SchedulerQuestions
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tshutdown_manager)

public:
    /// The number of action kinds.
    static constexpr int ActionCount = 6;
    /// Indexes of the two pages.
    static constexpr int QuickPage = 0;
    static constexpr int ConditionPage = 1;

    /// Creates the window with its tray icon and tray menu (FormCreate); InitForm applies the settings. The pages
    /// follow at the first show.
    explicit Tshutdown_manager(TShutdownManagerContext context, QWidget *parent = nullptr);
    ~Tshutdown_manager() override;

    // The window as a whole.

    /// Applies the settings to the new window (and to its pages, once they exist).
    void InitForm();
    /// Whether the pages have been made.
    bool PagesBuilt() const { return m_pagesBuilt; }
    /// Makes the pages, unless they exist, and brings them to the current state: the settings, the language, the
    /// computer's capabilities, the task list and whether it runs. Showing the window calls it.
    void BuildPages();
    /// Makes the pages before the window first shows, whichever way it is shown.
    void setVisible(bool visible) override;
    /// Rebuilds every text made from message rows or other controls' captions.
    void UpdateTexts();
    /// Sets the reference time of day the scheduler's "Specific time" rule uses.
    void SetStartTimeOfDay(TDateTime timeOfDay);
    /// The window's three heights (after the pixels-per-inch rule).
    const TWindowHeights &Heights() const { return m_heights; }
    /// The outer height last set by code.
    int WindowHeight() const { return m_windowHeight; }
    /// Sets the window's outer height.
    void SetWindowHeight(int height);
    /// The page shown: QuickPage or ConditionPage (QuickPage until the pages are made).
    int ActivePage() const;
    /// Whether the window is on screen (also when minimised).
    bool WindowShowing() const;
    /// Hides the window into the tray, or minimises it where the desktop has no notification area.
    void HideToTray();

    // The quick-action page.

    /// Raises the floating panel over an enabled action button (mouse entry and click of the six buttons).
    void SpTBXButton17MouseEnter(QPushButton *button) { m_quickPage->RaisePanel(button); }
    /// The panel's watch: hides it once the pointer has left it.
    void Timer1Timer() { m_quickPage->WatchPanel(); }
    /// "Right now": performs the panel's action at once, without confirmation.
    void SpTBXButton18Click() { m_quickPage->RightNow(); }
    /// "With parameters...": opens the condition page with one task for the panel's action.
    void ParamsButtonClick() { m_quickPage->WithParameters(); }

    // The "&Options" menu.

    void popOptionsPopup() { m_menus->Popup(); }
    void itmPortableClick() { m_menus->PortableClick(); }
    /// Either "Show confirmation window" item.
    void itmConfirmation2Click(QAction *item) { m_menus->ConfirmationClick(item); }
    void itmAutoStartClick() { m_menus->AutoStartClick(); }
    void itmKeepAwakeClick() { m_menus->KeepAwakeClick(); }
    void itmSelectFolderClick() { m_menus->SelectFolderClick(); }
    void itmUpdateClick() { m_menus->UpdateClick(); }
    void itmHomepageClick() { m_menus->HomepageClick(); }
    void itmContactClick() { m_menus->ContactClick(); }
    void itmAboutClick() { m_menus->AboutClick(); }
    /// A theme was chosen from "Themes".
    void SpTBXSkinGroupItem1SkinChange(const QString &skin);
    /// A language item was chosen (or, with none, the current language is applied again).
    void English1Click(QAction *item);

    // Closing.

    /// Whether a close request really closes the window; a refused one hides it to the tray.
    bool FormCloseQuery();
    /// The window really closes: the sampler stops and the settings are saved.
    void FormClose();
    /// The session or the system is ending: quit is requested and a running list no longer keeps the window, so
    /// the close that follows is never refused and nothing holds the session back.
    void EndSession();

    // The condition page.

    /// Appends a task for the action kind, selects it and answers its row.
    int AddCondition(int actionKind);
    /// Writes the page's values into the selected task and rebuilds its texts.
    void FillCondition();
    /// Loads the selected task into the page.
    void FillForm();
    /// Selects the preset equal to the current duration, or none.
    void SyncDelayList();
    /// Fills the program list with the running programs' names, sorted.
    void FillProcessesList();
    /// Enables or disables every editing control of the page.
    void EnableEditing(bool enabled);
    void ConditionRadioGroupClick();
    void DelayListBoxClick();
    /// Whether the action of this kind may be chosen now (sleep and hibernation only where the system allows them).
    bool ActionAvailable(int kind) const;
    /// Marks the action list's unavailable entries (as the action buttons show them) so that neither the mouse nor the
    /// keys can choose them.
    void UpdateActionAvailability();
    void SpTBXComboBox1Select(int index);
    void SpTBXCheckBox1Click();
    /// A time field was left, the threshold changed or a program was (un)ticked.
    void BrixTBXSpinEdit1Change();
    void BrixTntListView1Click();
    /// "Add a additional condition".
    void SpTBXItem3Click();
    /// "&Remove".
    void SpTBXButton19Click();
    /// "Clear".
    void SpTBXButton1Click();
    /// "Start"/"Stop".
    void SpTBXButton14Click();

    // The tray icon and the application's messages.

    /// A mouse button was released over the tray icon.
    void TrayIcon1MouseUp(Qt::MouseButton button);
    /// "Exit".
    void itmExitClick();
    void itmCancelListClick();
    void itmPostponeClick();
    /// A notification of the family; parameter 2 (the configuration folder moved) reloads the configuration.
    void evnApp1Message(const platform::FamilyNotification &notification);

    // State.

    int LastActionIndex() const { return m_lastActionIndex; }
    bool QuitRequested() const { return m_quitRequested; }
    void SetQuitRequested(bool requested) { m_quitRequested = requested; }
    const QString &StartCaption() const { return m_startCaption; }
    bool FormReady() const { return m_formReady; }
    /// The chosen condition kind, -1 when none; the pages must exist.
    int ConditionIndex() const;
    /// Chooses a condition kind (running the choice handler when it changes); -1 chooses none.
    void SetConditionIndex(int index);
    /// The scheduler that runs the list.
    Scheduler &ShutdownScheduler() const { return m_context.engine.ShutdownScheduler(); }
    /// The task list this window shows.
    TTaskListModel &Tasks() const { return m_context.engine.Tasks(); }
    /// The selected task's row, or null (also while there are no pages).
    QTreeWidgetItem *SelectedRow() const;
    /// The index of the selected task's row, or -1.
    int SelectedIndex() const;

    // Controls, by their designed names; those of the pages and their menus are null until the pages are made.

    QTabWidget *SpTBXTabControl1() const { return m_tabControl1; }
    QPushButton *ActionButton(int actionKind) const
    {
        return m_quickPage ? m_quickPage->ActionButton(actionKind) : nullptr;
    }
    QPushButton *btnOptions() const { return m_quickPage ? m_quickPage->Options() : nullptr; }
    QFrame *FloatGroupBox() const { return m_quickPage ? m_quickPage->Panel() : nullptr; }
    QPushButton *SpTBXButton18() const { return m_quickPage ? m_quickPage->RightNowButton() : nullptr; }
    QPushButton *ParamsButton() const { return m_quickPage ? m_quickPage->ParamsButton() : nullptr; }
    QTimer *Timer1() const { return m_quickPage ? m_quickPage->PanelWatch() : nullptr; }
    QMenu *popOptions() const { return m_menus ? m_menus->Options() : nullptr; }
    QMenu *SpTBXSubmenuItem2() const { return m_menus ? m_menus->Themes() : nullptr; }
    QMenu *sbmLanguage() const { return m_menus ? m_menus->Languages() : nullptr; }
    QAction *itmEnglish() const { return m_menus ? m_menus->English() : nullptr; }
    QAction *itmPortable() const { return m_menus ? m_menus->Portable() : nullptr; }
    QAction *itmConfirmation1() const { return m_menus ? m_menus->Confirmation1() : nullptr; }
    QAction *itmConfirmation2() const { return m_menus ? m_menus->Confirmation2() : nullptr; }
    QAction *itmAutoStart() const { return m_menus ? m_menus->AutoStart() : nullptr; }
    QAction *itmKeepAwake() const { return m_menus ? m_menus->KeepAwake() : nullptr; }
    QAction *itmSelectFolder() const { return m_menus ? m_menus->SelectFolder() : nullptr; }
    QAction *itmUpdate() const { return m_menus ? m_menus->Update() : nullptr; }
    QAction *itmHomepage() const { return m_menus ? m_menus->Homepage() : nullptr; }
    QAction *itmContact() const { return m_menus ? m_menus->Contact() : nullptr; }
    QAction *itmAbout() const { return m_menus ? m_menus->About() : nullptr; }

    QComboBox *SpTBXComboBox1() const { return m_comboBox1; }
    QCheckBox *SpTBXCheckBox1() const { return m_checkBox1; }
    QGroupBox *ConditionRadioGroup() const { return m_conditionRadioGroup; }
    QRadioButton *ConditionButton(int kind) const;
    QTabWidget *SpTBXTabControl2() const { return m_tabControl2; }
    QListWidget *DelayListBox() const { return m_delayListBox; }
    QListWidget *ProcessesListBox() const;
    /// The thirteen spin fields by their number (1 to 13).
    TBrixTBXSpinEdit *BrixTBXSpinEdit(int number) const;
    QLabel *SpTBXLabel8() const { return m_labels[7]; }
    QPushButton *SpTBXButton14() const { return m_spTBXButton14; }
    QPushButton *SpTBXButton15() const { return m_spTBXButton15; }
    QPushButton *SpTBXButton1() const { return m_spTBXButton1; }
    QPushButton *SpTBXButton19() const { return m_spTBXButton19; }
    QGroupBox *SpTBXRadioGroup1() const { return m_radioGroup1; }
    /// Says why "Start" did not start the list.
    QLabel *ProblemLabel() const { return m_problemLabel; }
    QLabel *KindProblemLabel() const { return m_kindProblemLabel; }
    /// The And/Or choice: 0 "And", 1 "Or".
    void SetLogicalConditionIndex(int index);
    TBrixTntListView *BrixTntListView1() const { return m_listView1; }
    QMenu *MorePopupMenu() const { return m_menus ? m_menus->More() : nullptr; }
    QAction *SpTBXItem3() const { return m_menus ? m_menus->AddCondition() : nullptr; }

    // The tray icon and its menu exist from the start.
    TTrayIcon *TrayIcon1() const { return m_tray->Icon(); }
    QMenu *popTray() const { return m_tray->Menu(); }
    QAction *itmExit() const { return m_tray->ExitItem(); }
    QAction *itmTrayStatus() const { return m_tray->StatusItem(); }
    QAction *itmShow() const { return m_tray->ShowItem(); }
    QAction *itmCancelList() const { return m_tray->CancelListItem(); }
    QAction *itmPostpone() const { return m_tray->PostponeItem(); }
    /// The status strip over the pages, shown while a list runs.
    QLabel *lblStatus() const { return m_statusStrip ? m_statusStrip->Label() : nullptr; }
    /// Shows where the running list stands: the tray icon's tool tip, the tray menu's status line and the window's
    /// title; called when the list changes state and by a timer while it runs.
    void RefreshStatus();

    // The task list and the scheduler.

    /// The number of tasks.
    int TaskCount() const;
    /// The task of a row, or null for a row outside the list.
    const TShutdownAction *TaskAction(int row) const;
    /// The action caption a row shows.
    QString TaskCaption(int row) const;
    /// The item index of the And/Or group: 0 "And", 1 "Or"; the pages must exist.
    int LogicalConditionIndex() const;
    /// Whether the list has been started with "Start" and not stopped since.
    bool ShutdownStarted() const;
    bool ShowConfirmationWindow() const override;
    bool AutoStart() const;
    TDateTime StartTimeOfDay() const;
    /// Opens the confirmation window about the action kind, named as its button is; the answer goes to the
    /// scheduler.
    void ShowShutdownConfirmWindow(std::int32_t actionKind, const QString &overriding) override;
    /// The scheduler no longer asks: the confirmation window goes without an answer.
    void CloseShutdownConfirmWindow() override;
    /// Answers the open confirmation window as if the user had; false when none is open.
    bool AnswerOpenQuestion(std::int32_t answer);
    /// The questions asked for the scheduler: the confirmation window and the question about a held-back action.
    TConfirmationFlow &ConfirmationFlow() const { return *m_confirmation; }
    /// The "Clear" command.
    void ClearTaskList();
    /// The "Start"/"Stop" command.
    void StartStopCommand();
    /// Closes the window, which ends the program.
    void CloseMainWindow();
    /// Hides the window into the tray.
    void HideMainWindow();
    /// Makes the tray icon visible.
    void ShowTrayIcon();
    /// Behaves as a left-button release on the tray icon.
    void TrayLeftClick();

    // The settings file.

    /// Applies what the settings file chose: skin, language and position, then the stored values to the editors
    /// (when the pages exist; pages made later take them then).
    void ApplyLoadedSettings(const TLoadedShutdownSettings &loaded);
    /// Keeps the editors' values as the in-memory settings; without pages the in-memory settings are kept as they are.
    void StoreEditorSettings();
    /// The window's part of a save: position, skin and language.
    TShutdownWindowState WindowState() const;
    /// Saves the settings file with the editors' values.
    void SaveSettings();
    void ApplySkin(const QString &skin);
    QString CurrentSkin() const;
    void ApplyLanguage(const QString &languageFile);
    /// Takes the status's words and the warnings' button labels from the current language file.
    void ApplyLanguageWords();
    QString CurrentLanguage() const;

Q_SIGNALS:
    /// The window has really closed (FormClose has run): the program ends.
    void Closed();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ConnectTray();
    void CreatePages();
    void CreateConditionPage(QWidget *page);
    void CreateConditionSheets();
    void CreateMenus();
    void ConnectHandlers();
    void ConnectConditionPage();
    /// Brings new pages to the settings, the language and the computer's capabilities, as InitForm does.
    void PreparePages();
    /// Loads the in-memory settings into the editors.
    void LoadEditorSettings();
    /// Shows the engine's list on new pages: its rows, And/Or and whether it runs.
    void ShowTaskList();
    /// Inserts the task list's row for the engine's task at index.
    void InsertTaskRow(int index);
    void SetActivePage(int page);
    void ApplyWindowHeight();
    /// Takes the controls of the condition page that lie below the page's visible height out of the Tab chain, and
    /// puts them back once the window grows to show them: the keyboard never goes where the eye cannot follow.
    void KeepTabInView(int pageHeight);
    void PlaceThresholdField();
    /// Greys out the condition kinds this system cannot tell, with the reason (in the language in use) as their hint.
    void UpdateConditionAvailability();
    void UpdateAccessibleNames();
    /// Widens the window where the texts of the language in use need it, never below its design: the preset list
    /// takes its widest entry's width and stands clear of the sheets' texts, and what stands at the right edge follows.
    void FitToTexts();
    /// Lays the condition kinds out in their group for the captions of the language in use; answers by how much the
    /// group grew beyond its design.
    int PlaceConditionGroup();
    void UpdateRemoveButton();
    void ApplyLogicalRule();
    void SelectRow(QTreeWidgetItem *row);
    void PlaceWindow(int top, int left);
    void ConnectEngine();
    void ShowRunning(bool running);
    /// "With parameters...": the condition page with one task for the action kind.
    void OpenConditionPageFor(int actionKind);
    /// The window's part of the status: the title, and how often the status refreshes.
    void ShowStatus();
    // What follows the scheduler's reports.
    void ActionPerformed();
    void ActionCancelled();
    void ActionFailed(std::int32_t actionKind, const QString &reason);
    void ActionBlocked(std::int32_t actionKind, const QString &blockedBy);
    /// Closes the question about a blocked action, once the block is over one way or another.
    void CloseBlockedQuestion();
    /// The editor of the chosen condition kind, or null.
    TConditionEditor *ChosenEditor() const;
    /// The editor of a condition kind, or null.
    TConditionEditor *EditorOf(int kind) const;
    TProgramClosedEditor *ProgramEditor() const;
    QString ActionCaption(int actionKind) const;
    QString Message(int row) const;

    TShutdownManagerContext m_context;
    std::unique_ptr<TConfirmationFlow> m_confirmation;
    std::vector<std::unique_ptr<TConditionEditor>> m_editors;

    // State of the window.
    TWindowHeights m_heights;
    int m_windowHeight = 0;
    /// The client width: the design's, or more where a language's texts need it.
    int m_clientWidth = 0;
    int m_lastActionIndex = 0;
    bool m_firstShowDone = false;
    bool m_quitRequested = false;
    QString m_startCaption;
    bool m_formReady = false;
    bool m_pagesBuilt = false;
    bool m_fillingForm = false;
    /// True while the window adds a row of its own, which its editor fills afterwards.
    bool m_addingOwnRow = false;
    // Set while code, not the user, changes a field or the selection, so the change handlers stay quiet.
    bool m_settingFields = false;
    bool m_selectingRow = false;

    // The views: the tray from the start, the pages and their menus once the window is first shown.
    TTrayView *m_tray = nullptr;
    QTabWidget *m_tabControl1 = nullptr;
    TQuickPage *m_quickPage = nullptr;
    TOptionsMenu *m_menus = nullptr;
    /// Refreshes the status while a list runs: each second while the window is shown, each minute while hidden.
    QTimer *m_statusTimer = nullptr;
    TStatusStrip *m_statusStrip = nullptr;
    /// The caption without the status, while the title carries the status.
    std::optional<QString> m_plainTitle;

    // The condition page.
    QComboBox *m_comboBox1 = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    QGroupBox *m_conditionRadioGroup = nullptr;
    QButtonGroup *m_conditionButtons = nullptr;
    QTabWidget *m_tabControl2 = nullptr;
    QListWidget *m_delayListBox = nullptr;
    std::array<TBrixTBXSpinEdit *, 13> m_spinEdits{};
    std::array<QLabel *, 13> m_labels{};
    QPushButton *m_spTBXButton14 = nullptr;
    QPushButton *m_spTBXButton15 = nullptr;
    QPushButton *m_spTBXButton1 = nullptr;
    QPushButton *m_spTBXButton19 = nullptr;
    QLabel *m_problemLabel = nullptr;
    QLabel *m_kindProblemLabel = nullptr;
    /// Whether the settings file was there at start (and with it a choice of language).
    bool m_settingsFileFound = false;
    QGroupBox *m_radioGroup1 = nullptr;
    QButtonGroup *m_logicalButtons = nullptr;
    TBrixTntListView *m_listView1 = nullptr;
};

/// Creates the main window into window when it holds none (applying the start-up skin and the tray menu, then
/// InitForm), records the reference time of day, and shows the window (making its pages) or, when firstArgument is
/// exactly "/startup", leaves it in the tray without pages. Answers the window.
Tshutdown_manager &ShowShutdownManager(std::unique_ptr<Tshutdown_manager> &window,
                                       const TShutdownManagerContext &context, const QString &firstArgument);

} // namespace corvane

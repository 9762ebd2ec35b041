#pragma once

#include <QObject>

#include <array>

QT_BEGIN_NAMESPACE
class QFrame;
class QPushButton;
class QTimer;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

class PowerOperations;
class Scheduler;

/// The quick-action page: the six action buttons, "&Options" (with the hidden "Configurations" beside it) and the
/// floating panel that an action button raises, with "Right now" and "With parameters...". "Right now" hands the
/// action to the scheduler; what "With parameters..." opens is the window's.
class TQuickPage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQuickPage)

public:
    /// The number of action kinds.
    static constexpr int ActionCount = 6;

    /// Makes the page's controls on page.
    TQuickPage(Scheduler &scheduler, QWidget *page);
    ~TQuickPage() override;

    /// The button of an action kind, or null.
    QPushButton *ActionButton(int actionKind) const;
    /// The caption of an action kind's button (its name in the language in use), or nothing.
    QString ActionCaption(int actionKind) const;
    QPushButton *Options() const { return m_btnOptions; }
    QFrame *Panel() const { return m_floatGroupBox; }
    QPushButton *RightNowButton() const { return m_spTBXButton18; }
    QPushButton *ParamsButton() const { return m_paramsButton; }
    QTimer *PanelWatch() const { return m_timer1; }
    /// The action kind the panel is for.
    int PanelKind() const;

    /// Places the buttons over the client width.
    void Place(int clientWidth);
    /// Enables the buttons of the actions the system allows and gives them their designed fonts.
    void ApplyAvailability(PowerOperations &power);
    /// Raises the panel over an enabled action button (mouse entry and click of the six buttons).
    void RaisePanel(QPushButton *button);
    /// Takes the panel away.
    void HidePanel();
    /// The panel's watch: hides it once the pointer has left it.
    void WatchPanel();
    /// "Right now": performs the panel's action at once, without confirmation.
    void RightNow();
    /// "With parameters...": asks the window for the condition page with one task for the panel's action.
    void WithParameters();

Q_SIGNALS:
    /// "Right now" was pressed: the window goes before the action is performed.
    void Leaving();
    /// "With parameters..." was pressed for this action kind.
    void ParametersRequested(int actionKind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool PointerOverPanel() const;

    Scheduler &m_scheduler;
    std::array<QPushButton *, ActionCount> m_actionButtons{};
    QPushButton *m_btnConfigurations = nullptr;
    QPushButton *m_btnOptions = nullptr;
    QFrame *m_floatGroupBox = nullptr;
    QPushButton *m_spTBXButton18 = nullptr;
    QPushButton *m_paramsButton = nullptr;
    QTimer *m_timer1 = nullptr;
    // The panel was raised from the keyboard, so it stays while it holds the focus.
    bool m_panelByKeyboard = false;
};

} // namespace corvane

#pragma once

#include "ui/base_form.h"

#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>

QT_BEGIN_NAMESPACE
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
QT_END_NAMESPACE

namespace corvane {

/// The preset delays in minutes, indexed 0 to 11. The "Run in" menu offers all but index 0 (no delay).
inline constexpr std::array<std::int32_t, 12> DelayPresets{0, 1, 5, 10, 15, 20, 30, 45, 60, 90, 120, 150};

/// The seconds the confirmation window counts down from.
inline constexpr std::int32_t ConfirmCountdownStart = 20;

/// How often the confirmation window's count goes down by one.
inline constexpr std::chrono::milliseconds ConfirmTickInterval{1000};

/// The text a delay is shown with, e.g. "1 hrs 30 min", built from the rows "No", "sec", "min" and "hrs" of
/// messages (the message table in the current language); "No" for 0, and for a negative delay, which is logged.
QString FormatDelayTime(std::int32_t seconds, const QStringList &messages);

/// The small always-on-top window that counts down before an action is performed and lets the user perform it
/// at once (result 1, also when the count runs out), postpone it by a preset delay (its seconds) or cancel it (3).
/// It is shown without a loop of its own: the answer comes once through Answered.
class TShutdownConfirmWindow final : public TBrixTntForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TShutdownConfirmWindow)

public:
    /// Creates the window with its "Run in" menu; tick is the interval of the countdown.
    explicit TShutdownConfirmWindow(const TFormContext &context, std::chrono::milliseconds tick = ConfirmTickInterval,
                                    QWidget *parent = nullptr);
    ~TShutdownConfirmWindow() override;

    /// Sets the count to its start, shows it and the action's name, and starts the countdown. overriding names the
    /// other programs' holds the action cuts off; the window shows them under the count, and nothing when empty.
    void StartCountdown(const QString &actionName, const QString &overriding = {});
    /// Closes the window with an answer given elsewhere (1 perform, 3 cancel, else seconds to postpone by).
    void Answer(std::int32_t answer);
    /// Closes the window without an answer: the question is no longer asked.
    void Withdraw();
    /// The seconds left.
    std::int32_t Counter() const { return m_counter; }

    /// The action's name.
    QLabel *TntLabel4() const { return m_tntLabel4; }
    /// The seconds left, in large digits.
    QLabel *TntLabel1() const { return m_tntLabel1; }
    /// Whose holds the action overrides; hidden when nobody's.
    QLabel *OverridingLabel() const { return m_overridingLabel; }
    /// "Right now".
    QPushButton *TntButton2() const { return m_tntButton2; }
    /// "Run in", which opens the delay menu.
    QPushButton *TntButton4() const { return m_tntButton4; }
    /// "Cancel", the default and the cancel button.
    QPushButton *TntButton1() const { return m_tntButton1; }
    /// The countdown's timer.
    QTimer *Timer1() const { return m_timer1; }
    /// The "Run in" delays.
    QMenu *TntPopupMenu1() const { return m_tntPopupMenu1; }

    /// One tick: one second less; at 0 the window closes with 1.
    void Timer1Timer();
    /// "Cancel": closes with 3.
    void TntButton1Click();
    /// "Right now": closes with 1.
    void TntButton2Click();
    /// A "Run in" item: closes with the item's delay in seconds.
    void SpTBXItem1Click(QAction *item);

    /// Stops the countdown, closes the window and gives its answer (once).
    void done(int result) override;
    /// Closing the window by other means than its buttons counts as "Cancel".
    void reject() override;

Q_SIGNALS:
    /// The user's answer, or the count's end: 1 perform, 3 cancel, else the seconds to postpone by.
    void Answered(std::int32_t answer);

protected:
    void FormShow() override;

private:
    void TntFormCreate();
    /// Shows the seconds left, and gives the countdown an accessible name that says them with their unit.
    void ShowCounter();
    void TntButton4Click();
    void TntPopupMenu1Popup();
    void TntPopupMenu1ClosePopup();

    QFrame *m_mainPanel = nullptr;
    QLabel *m_tntLabel4 = nullptr;
    QLabel *m_tntLabel1 = nullptr;
    QLabel *m_overridingLabel = nullptr;
    QPushButton *m_tntButton2 = nullptr;
    QPushButton *m_tntButton4 = nullptr;
    QPushButton *m_tntButton1 = nullptr;
    QTimer *m_timer1 = nullptr;
    QMenu *m_tntPopupMenu1 = nullptr;
    std::int32_t m_counter = ConfirmCountdownStart;
    // Once the window has its answer, closing the menu must not start the count again.
    bool m_answered = false;
};

/// Asks whether to perform an action, naming it with actionName (the main window's caption for the action kind),
/// and returns at once: the window shown and counting, whose Answered gives 1 perform now, 3 cancel, or the seconds
/// to postpone by. tick is the countdown's interval, and overriding names the other programs' holds the action cuts
/// off (shown while it counts down). A window an earlier call opened is withdrawn; each window goes once answered.
TShutdownConfirmWindow *ShowShutdownConfirmWindow(const TFormContext &context, const QString &actionName,
                                                  std::chrono::milliseconds tick = ConfirmTickInterval,
                                                  const QString &overriding = {});

} // namespace corvane

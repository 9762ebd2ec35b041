#pragma once

#include "diagnostics/unhandled_exceptions.h"
#include "ui/base_form.h"

#include <functional>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace corvane {

/// What the error dialog's buttons do beyond closing it.
struct TErrorDialogActions
{
    /// Starts the program's own executable again with "/restart"; the answer is not examined.
    std::function<bool()> restartProgram;
    /// Asks the application to end through its normal shutdown once control is back in its event loop.
    std::function<void()> quitApplication;
    /// Ends this process at once, without its normal shutdown.
    std::function<void()> terminateProcess;
};

/// The actions on the running program: its own executable, the application object and its own process.
TErrorDialogActions SystemErrorDialogActions();

/// The modal window shown after an error reached the event loop unhandled: it shows the error's message and offers
/// to ignore it, restart the program or terminate it. Its send box is hidden and cleared at every show.
class TErrorMessageFormBrx3 final : public TBrixTntForm, public ErrorDialogView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TErrorMessageFormBrx3)

public:
    explicit TErrorMessageFormBrx3(const TFormContext &context,
                                   TErrorDialogActions actions = SystemErrorDialogActions(), QWidget *parent = nullptr);
    ~TErrorMessageFormBrx3() override;

    /// Whether the window is visible or running modally.
    bool IsShowing() const override;
    /// Puts message into Label1 and runs the window modally until a button or the close box ends it.
    void ShowModal(const QString &message) override;
    /// Keeps the error's message in Label1 whatever the language just applied says.
    void UpdateLang() override;

    /// The system's error icon.
    QLabel *Image1() const { return m_image1; }
    /// "An error has occured during program execution:".
    QLabel *TntLabel3() const { return m_tntLabel3; }
    /// The error's message, bold and never translated.
    QLabel *Label1() const { return m_label1; }
    /// "We are sorry for the inconvenience.".
    QLabel *TntLabel4() const { return m_tntLabel4; }
    /// The request to report the problem, bold.
    QLabel *TntLabel1() const { return m_tntLabel1; }
    /// The note on the error report.
    QLabel *TntLabel2() const { return m_tntLabel2; }
    /// "Ignore".
    QPushButton *SpTBXButton3() const { return m_spTBXButton3; }
    /// "Restart".
    QPushButton *SpTBXButton1() const { return m_spTBXButton1; }
    /// "Terminate".
    QPushButton *SpTBXButton22() const { return m_spTBXButton22; }
    /// The send box, hidden and cleared at every show: nothing is ever sent.
    QCheckBox *SpTBXCheckBox1() const { return m_spTBXCheckBox1; }

    /// "Ignore": logs and ends the modal run; the program goes on.
    void SpeedButton2Click();
    /// "Restart": logs, does what Ignore does, starts the program again and asks this one to end.
    void SpTBXButton1Click();
    /// "Terminate": logs, does what Ignore does and ends the process at once.
    void SpTBXButton22Click();

protected:
    void FormShow() override;

private:
    void TntFormCreate();
    void FitSingleLineLabels();

    TErrorDialogActions m_actions;
    QString m_message;
    bool m_modalRunning = false;
    QFrame *m_mainPanel = nullptr;
    QLabel *m_image1 = nullptr;
    QLabel *m_tntLabel3 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_tntLabel4 = nullptr;
    QLabel *m_tntLabel1 = nullptr;
    QLabel *m_tntLabel2 = nullptr;
    QPushButton *m_spTBXButton3 = nullptr;
    QPushButton *m_spTBXButton1 = nullptr;
    QPushButton *m_spTBXButton22 = nullptr;
    QCheckBox *m_spTBXCheckBox1 = nullptr;
};

} // namespace corvane

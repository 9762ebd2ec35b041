#include "ui/error_dialog.h"

#include "diagnostics/logwriter.h"
#include "platform/environment.h"
#include "platform/launch.h"
#include "support/brix_utils.h"
#include "ui/translation/widget_adapters.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The window's design, in pixels of the client area.
constexpr QSize DesignClientSize{361, 202};
constexpr int DesignFontPixels = 11;
constexpr QSize IconSize{32, 32};
constexpr QRect Image1Rect{10, 10, 32, 32};
constexpr QRect TntLabel3Rect{62, 2, 237, 14};
constexpr QRect Label1Rect{48, 24, 307, 37};
constexpr QRect TntLabel4Rect{7, 65, 180, 14};
constexpr QRect TntLabel1Rect{7, 90, 220, 14};
constexpr QRect TntLabel2Rect{7, 108, 344, 39};
constexpr QRect SpTBXButton3Rect{46, 152, 85, 24};
constexpr QRect SpTBXButton1Rect{138, 152, 85, 24};
constexpr QRect SpTBXButton22Rect{230, 152, 85, 24};
constexpr QRect SpTBXCheckBox1Rect{7, 179, 155, 21};
// The right edge single-line texts may grow to when the font in use is wider than the design's.
constexpr int RightMargin = 4;

const QString FormName = u"ErrorMessageFormBrx3"_s;
const QString DesignFontFamily = u"Tahoma"_s;
const QString LogPlace = u"Error Message form"_s;
const QString RestartSwitch = u"/restart"_s;
// Label1 shows the error's message; language files have no key for it.
const QString CodeLabelClass = u"TTntLabel"_s;

QLabel *DesignLabel(QWidget *parent, const QString &name, const QRect &rect, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    return label;
}

QPushButton *DesignButton(QWidget *parent, const QString &name, const QRect &rect, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    // No button is the default: Enter must not restart or terminate the program by accident.
    button->setAutoDefault(false);
    return button;
}

void MakeBold(QWidget *widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// Tahoma where the system has it; otherwise the desktop's font, at the design's size.
QFont DesignFont()
{
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(DesignFontFamily))
        font.setFamily(DesignFontFamily);
    font.setPixelSize(DesignFontPixels);
    return font;
}

} // namespace

TErrorDialogActions SystemErrorDialogActions()
{
    return {
        .restartProgram =
            [] {
                return platform::StartDetachedProgram(platform::SystemEnvironment().ExecutablePath(),
                                                      {RestartSwitch.toStdU16String()});
            },
        // Queued, so the modal run and the exception handler return before the event loop is asked to end; the
        // end of the loop then runs the program's usual shutdown.
        .quitApplication =
            [] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            },
        .terminateProcess = [] { ProcessTerminate(platform::SystemEnvironment().CurrentProcessId()); },
    };
}

TErrorMessageFormBrx3::TErrorMessageFormBrx3(const TFormContext &context, TErrorDialogActions actions, QWidget *parent)
    : TBrixTntForm(context, parent), m_actions(std::move(actions))
{
    setObjectName(FormName);
    SetText(u"An error occurred"_s);
    setFont(DesignFont());

    m_mainPanel = new QFrame(ClientArea());
    m_mainPanel->setObjectName(u"MainPanel"_s);
    ClientArea()->layout()->addWidget(m_mainPanel);

    m_image1 = DesignLabel(m_mainPanel, u"Image1"_s, Image1Rect, QString());
    m_image1->setProperty(TranslationClassProperty, u"TImage"_s);
    m_tntLabel3 =
        DesignLabel(m_mainPanel, u"TntLabel3"_s, TntLabel3Rect, u"An error has occured during program execution:"_s);
    m_label1 = DesignLabel(m_mainPanel, u"Label1"_s, Label1Rect, QString());
    m_label1->setProperty(TranslationClassProperty, CodeLabelClass);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setWordWrap(true);
    m_tntLabel4 = DesignLabel(m_mainPanel, u"TntLabel4"_s, TntLabel4Rect, u"We are sorry for the inconvenience."_s);
    m_tntLabel1 =
        DesignLabel(m_mainPanel, u"TntLabel1"_s, TntLabel1Rect, u"Please tell Ostrelware about this problem."_s);
    m_tntLabel1->setVisible(false);
    m_tntLabel2 = DesignLabel(m_mainPanel, u"TntLabel2"_s, TntLabel2Rect,
                              u"We have created an error report that you can send to help us improve program. We "
                              u"will treat this report as confidential and anonymous."_s);
    m_tntLabel2->setWordWrap(true);
    m_tntLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_spTBXButton3 = DesignButton(m_mainPanel, u"SpTBXButton3"_s, SpTBXButton3Rect, u"Ignore"_s);
    m_spTBXButton1 = DesignButton(m_mainPanel, u"SpTBXButton1"_s, SpTBXButton1Rect, u"Restart"_s);
    m_spTBXButton22 = DesignButton(m_mainPanel, u"SpTBXButton22"_s, SpTBXButton22Rect, u"Terminate"_s);
    m_spTBXCheckBox1 = new QCheckBox(u"&Send this error via Internet"_s, m_mainPanel);
    m_spTBXCheckBox1->setObjectName(u"SpTBXCheckBox1"_s);
    m_spTBXCheckBox1->setGeometry(SpTBXCheckBox1Rect);
    m_spTBXCheckBox1->setChecked(true);

    connect(m_spTBXButton3, &QPushButton::clicked, this, &TErrorMessageFormBrx3::SpeedButton2Click);
    connect(m_spTBXButton1, &QPushButton::clicked, this, &TErrorMessageFormBrx3::SpTBXButton1Click);
    connect(m_spTBXButton22, &QPushButton::clicked, this, &TErrorMessageFormBrx3::SpTBXButton22Click);

    FinishCreate(TFormBorderStyle::Dialog, TBorderIcons{.systemMenu = true}, DesignClientSize);
    TntFormCreate();
}

TErrorMessageFormBrx3::~TErrorMessageFormBrx3() = default;

void TErrorMessageFormBrx3::TntFormCreate()
{
    MakeBold(m_tntLabel1);
    MakeBold(m_label1);
    m_tntLabel1->setVisible(true);
    m_image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(IconSize));
    FitSingleLineLabels();
}

bool TErrorMessageFormBrx3::IsShowing() const
{
    return isVisible() || m_modalRunning;
}

void TErrorMessageFormBrx3::ShowModal(const QString &message)
{
    m_message = message;
    m_label1->setText(message);
    m_modalRunning = true;
    // Cleared again however the run ends, so the next error finds the window free.
    const auto running = qScopeGuard([this] { m_modalRunning = false; });
    exec();
}

void TErrorMessageFormBrx3::UpdateLang()
{
    m_label1->setText(m_message);
    FitSingleLineLabels();
    TBrixTntForm::UpdateLang();
}

void TErrorMessageFormBrx3::FormShow()
{
    CommonLogRunEvent(LogPlace, u"Open"_s);
    m_spTBXCheckBox1->setChecked(false);
    m_spTBXCheckBox1->setVisible(false);
    if (const QScreen *desktop = screen()) {
        const QRect area = desktop->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TErrorMessageFormBrx3::SpeedButton2Click()
{
    CommonLogRunEvent(LogPlace, u"Click Ignore"_s);
    // Closing a modal window ends its run with Cancel; the exception handler then returns.
    if (isVisible())
        reject();
}

void TErrorMessageFormBrx3::SpTBXButton1Click()
{
    CommonLogRunEvent(LogPlace, u"Click restart"_s);
    SpeedButton2Click();
    // Whether the new instance started is not examined: this one ends all the same.
    if (m_actions.restartProgram)
        m_actions.restartProgram();
    if (m_actions.quitApplication)
        m_actions.quitApplication();
}

void TErrorMessageFormBrx3::SpTBXButton22Click()
{
    CommonLogRunEvent(LogPlace, u"Click Terminate"_s);
    SpeedButton2Click();
    // The process ends without its shutdown, so the lines still queued would be lost with it.
    SaveAllLogs(false);
    if (m_actions.terminateProcess)
        m_actions.terminateProcess();
}

void TErrorMessageFormBrx3::FitSingleLineLabels()
{
    // A font wider than the design's, or a longer translation, must not cut a line short; each label keeps its
    // designed place and grows to the right, as far as the window allows.
    const std::pair<QLabel *, QRect> lines[] = {
        {m_tntLabel3, TntLabel3Rect}, {m_tntLabel4, TntLabel4Rect}, {m_tntLabel1, TntLabel1Rect}};
    for (const auto &[label, design] : lines) {
        const int available = DesignClientSize.width() - RightMargin - design.x();
        const int wanted = std::max(design.width(), label->sizeHint().width());
        label->resize(std::min(wanted, available), design.height());
    }
}

} // namespace corvane

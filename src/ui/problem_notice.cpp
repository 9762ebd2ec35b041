#include "ui/problem_notice.h"

#include "ui/tray.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr QLatin1StringView NotificationsService{"org.freedesktop.Notifications"};
constexpr QLatin1StringView NotificationsPath{"/org/freedesktop/Notifications"};
constexpr QLatin1StringView NotificationsInterface{"org.freedesktop.Notifications"};
// -1: the server's own default time-out.
constexpr int ServerTimeout = -1;
constexpr int TrayMessageMilliseconds = 15000;

} // namespace

TProblemNotice::TProblemNotice(TTrayIcon *tray, QWidget *parent) : QObject(parent), m_parent(parent), m_tray(tray)
{
    SetUserNoticeListener([this](const UserNotice &notice) {
        // A report on this thread (a save as the window closes) is sent at once, before the event loop may end;
        // reports from other threads are shown from the event loop.
        if (QThread::currentThread() == thread())
            Show(notice);
        else
            QMetaObject::invokeMethod(
                this, [this, notice] { Show(notice); }, Qt::QueuedConnection);
    });
}

TProblemNotice::~TProblemNotice()
{
    SetUserNoticeListener({});
}

void TProblemNotice::Show(const UserNotice &notice)
{
    const QString title = QCoreApplication::applicationName();
    const QString text = QString::fromStdU16String(notice.subject) + u"\n"_s + QString::fromStdU16String(notice.reason);
    // org.freedesktop.Notifications.Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, timeout)
    QDBusMessage call =
        QDBusMessage::createMethodCall(NotificationsService, NotificationsPath, NotificationsInterface, u"Notify"_s);
    call << title << 0U << QString() << title << text << QStringList() << QVariantMap() << ServerTimeout;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowWithoutServer(title, text);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, text](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (QDBusPendingReply<quint32>(*done).isError())
            ShowWithoutServer(title, text);
    });
}

void TProblemNotice::ShowWithoutServer(const QString &title, const QString &text)
{
    if (m_tray && m_tray->Visible() && m_tray->Available() && m_tray->SystemIcon()) {
        m_tray->SystemIcon()->showMessage(title, text, QSystemTrayIcon::Warning, TrayMessageMilliseconds);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace corvane

#pragma once

#include "app/control_protocol.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace corvane {

class TShutdownEngine;

/// The running instance's side of org.corvane.Shutdown1: replaces the waiting list, cancels it, shows the window
/// and publishes the engine's status. A reader and writer of the engine's task list like the window; the window
/// follows the list through the model's signals. The bus reaches it through the adaptor generated from the
/// interface description (packaging/org.corvane.Shutdown1.xml), so what is introspected is what is described.
class TControlService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TControlService)
    Q_PROPERTY(QVariantMap Status READ Status)

public:
    /// showWindow brings the main window to the front.
    TControlService(TShutdownEngine &engine, std::function<void()> showWindow, QObject *parent = nullptr);
    ~TControlService() override;

    /// Registers the object and takes the name on the connection; false (logged) when either fails.
    bool Register(QDBusConnection connection);

    /// The Status property: the engine's status, and while a list runs whether its action is being asked about.
    QVariantMap Status();

    /// Replaces the waiting list and starts it; answers the status line and whether a list was waiting. Refused as
    /// Busy while the user is asked about the due action.
    QString Schedule(const QString &action, const QList<QVariantMap> &conditions, bool any, bool force, bool confirm,
                     bool &replaced);
    /// Stops the waiting list; answers whether one was waiting. While the user is asked about the due action, it is
    /// the question's Cancel.
    bool Cancel();
    /// Brings the main window to the front.
    void Show();

private:
    qint64 CallerPid() const;
    void LogRequest(const QString &request) const;
    /// Publishes the status once control is back in the event loop: the changes of one request are one change.
    void StatusChanged();
    /// Emits PropertiesChanged with the status, unless it is the one published last.
    void PublishStatus();

    /// Refuses a change while the user is being asked about the due action; true when refused.
    bool RefuseWhileAsking(const QString &request);

    TShutdownEngine &m_engine;
    std::function<void()> m_showWindow;
    QDBusConnection m_connection;
    bool m_publishPending = false;
    QVariantMap m_published;
};

} // namespace corvane

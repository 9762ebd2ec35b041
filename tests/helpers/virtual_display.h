#pragma once

// A virtual X server (Xvfb) of the test's own, for code and programs that need a display.

#include <QProcess>
#include <QString>

namespace corvane::test {

/// Starts Xvfb on a free display number and stops it when destroyed; the server also ends when the test process
/// dies. It does not reset when its last client leaves, as it otherwise would after each short-lived client,
/// refusing whoever connects in that moment.
class VirtualDisplay
{
public:
    /// Whether Xvfb is installed; tests that need it skip without it.
    static bool Installed();

    /// Starts the server with one screen of screenGeometry ("WIDTHxHEIGHTxDEPTH"); when none comes up, the test
    /// has been failed with the server's own words and Name is empty.
    explicit VirtualDisplay(const QString &screenGeometry);
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay();

    /// The display's name for DISPLAY (":N"); empty when the server did not come up.
    QString Name() const { return m_name; }
    /// Whether the server runs.
    bool IsRunning() const { return m_server.state() == QProcess::Running; }

private:
    bool StartOn(int number, const QString &screenGeometry);

    QProcess m_server;
    QString m_name;
};

} // namespace corvane::test

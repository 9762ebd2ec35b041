#include "helpers/virtual_display.h"

#include "helpers/child_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

const QString ServerProgram = u"/usr/bin/Xvfb"_s;

// The display number is chosen here rather than by the server, because servers that other tests start at the same
// moment may race for the lowest free number. Each process starts at its own place in the range.
constexpr int FirstDisplay = 200;
constexpr int DisplayRange = 700;
constexpr int DisplayStep = 37;
constexpr int DisplayAttempts = 20;
// A loaded machine can take a few seconds to bring a server up.
constexpr int StartTimeoutMs = 30'000;
constexpr int ReadRoundMs = 100;

} // namespace

bool VirtualDisplay::Installed()
{
    return QFile::exists(ServerProgram);
}

VirtualDisplay::VirtualDisplay(const QString &screenGeometry)
{
    EndWithParent(m_server);
    const int first = static_cast<int>(QCoreApplication::applicationPid() % DisplayRange);
    for (int attempt = 0; attempt < DisplayAttempts; ++attempt) {
        const int number = FirstDisplay + (first + attempt * DisplayStep) % DisplayRange;
        if (!QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)) && StartOn(number, screenGeometry)) {
            m_name = u':' + QString::number(number);
            return;
        }
    }
    ADD_FAILURE() << "no virtual display could be started: " << m_server.readAllStandardError().toStdString();
}

VirtualDisplay::~VirtualDisplay()
{
    StopProcess(m_server);
}

bool VirtualDisplay::StartOn(int number, const QString &screenGeometry)
{
    // With -displayfd the server writes its display number once it accepts connections.
    m_server.start(ServerProgram, {u':' + QString::number(number), u"-displayfd"_s, u"1"_s, u"-noreset"_s,
                                   u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, screenGeometry});
    if (!m_server.waitForStarted(StartTimeoutMs))
        return false;
    const QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray announced;
    while (!announced.endsWith('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(ReadRoundMs);
        announced += m_server.readAllStandardOutput();
    }
    if (announced.trimmed() == QByteArray::number(number) && m_server.state() == QProcess::Running)
        return true;
    StopProcess(m_server);
    return false;
}

} // namespace corvane::test

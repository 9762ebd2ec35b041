#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace corvane::test {

/// Processes events until condition holds or timeout has passed; answers whether it holds.
inline bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// Once the next modal window has opened, hands it to answer; a window of another kind fails the test and is closed.
template <typename Form> void WhenModalOpens(std::function<void(Form *)> answer)
{
    QTimer::singleShot(0, qApp, [answer = std::move(answer)] {
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *form = qobject_cast<Form *>(modal)) {
            answer(form);
        } else {
            ADD_FAILURE() << "the expected modal window did not open";
            if (modal)
                modal->close();
        }
    });
}

} // namespace corvane::test

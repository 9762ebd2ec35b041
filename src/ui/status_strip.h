#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

namespace corvane {

class TShutdownEngine;

/// The strip over the pages that tells, while a list runs, where it stands: its first status line (elided to the
/// strip's width), all lines as its tool tip, and for a screen reader the line as its name and the conditions' lines
/// as its description. Hidden while no list runs. It refreshes on the scheduler's one change of state and on the
/// list's start and stop.
class TStatusStrip final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusStrip)

public:
    /// The strip's height while it shows.
    static constexpr int Height = 22;

    /// Makes the strip's label as a child of parent; the caller places it.
    TStatusStrip(TShutdownEngine &engine, QWidget *parent);
    ~TStatusStrip() override;

    QLabel *Label() const { return m_label; }
    /// The width the line has to fit in.
    void SetWidth(int width) { m_width = width; }
    /// Shows the status of now.
    void Refresh();

Q_SIGNALS:
    /// The strip was shown or hidden: the window's height follows.
    void ShownChanged();

private:
    TShutdownEngine &m_engine;
    QLabel *m_label = nullptr;
    int m_width = 0;
};

} // namespace corvane

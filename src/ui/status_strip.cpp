#include "ui/status_strip.h"

#include "engine/scheduler.h"
#include "engine/shutdown_engine.h"
#include "engine/task_status.h"
#include "ui/main_window_parts.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

using namespace main_window;

TStatusStrip::TStatusStrip(TShutdownEngine &engine, QWidget *parent) : QObject(parent), m_engine(engine)
{
    setObjectName(u"StatusStrip"_s);
    m_label = new QLabel(parent);
    m_label->setObjectName(u"lblStatus"_s);
    m_label->setFixedHeight(Height);
    m_label->setContentsMargins(StatusStripMargin, 0, StatusStripMargin, 0);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(u"background: #eef4fb; border-bottom: 1px solid #9bb7d9;"_s);
    m_label->hide();
    // The status follows every change of state, once the change is complete.
    connect(&engine.ShutdownScheduler(), &Scheduler::StateChanged, this, &TStatusStrip::Refresh, Qt::QueuedConnection);
    connect(&engine.Tasks(), &TTaskListModel::RunningChanged, this, &TStatusStrip::Refresh, Qt::QueuedConnection);
}

TStatusStrip::~TStatusStrip() = default;

void TStatusStrip::Refresh()
{
    const TTaskStatus status = TaskStatus(m_engine);
    const QStringList lines = StatusLines(status);
    // A line longer than the strip ends in an ellipsis; the whole of it is the strip's accessible name, so a screen
    // reader hears each change of it, and the conditions' lines are its description.
    const QString line = lines.value(0);
    const int room = m_width - 2 * StatusStripMargin;
    m_label->setText(m_label->fontMetrics().elidedText(line, Qt::ElideRight, room));
    if (m_label->accessibleName() != line)
        m_label->setAccessibleName(line);
    m_label->setToolTip(lines.join(u'\n'));
    m_label->setAccessibleDescription(lines.mid(1).join(u"; "_s));
    if (m_label->isHidden() == status.running) {
        m_label->setVisible(status.running);
        Q_EMIT ShownChanged();
    }
}

} // namespace corvane

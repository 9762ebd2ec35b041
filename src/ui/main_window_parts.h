#pragma once
// Pieces shared by the main window's source files.

#include "diagnostics/logwriter.h"

#include <QAction>
#include <QPushButton>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

#include <cstdint>

namespace corvane::main_window {

/// The program's name in the window's title and the tray's tool tip.
inline const QString Caption = QStringLiteral("Corvane Shutdown");
/// "Postpone 10 min" in the tray menu.
inline constexpr std::int32_t PostponeSeconds = 600;
/// The designed client width.
inline constexpr int ClientWidth = 481;
/// The blank beside the text of the status strip over the pages.
inline constexpr int StatusStripMargin = 7;

/// The window's name: the first part of its log places ("shutdown_manager.AddCondition").
inline QString FormName()
{
    return QStringLiteral("shutdown_manager");
}

/// Logs a run line of one of the window's handlers.
inline void LogRun(const QString &handler, const QString &parameters = QString())
{
    CommonLogRunEvent(FormName() + u'.' + handler, parameters);
}

/// The dynamic property that carries a button's or the floating panel's tag (action kind + 1).
inline constexpr char TagProperty[] = "tag";

/// A push button that Enter in a field never presses: some of the window's buttons turn the computer off.
inline QPushButton *NewButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

/// Takes a tab widget whose bar is hidden (its pages are switched by code) out of the Tab chain: otherwise focus goes
/// to the hidden bar and Tab cannot leave it. The controls on its pages stay reachable.
inline void SkipInTabChain(QTabWidget &tabs)
{
    tabs.setFocusPolicy(Qt::NoFocus);
    tabs.tabBar()->setFocusPolicy(Qt::NoFocus);
}

/// A menu item with its designed name.
inline QAction *NewItem(QObject *owner, const QString &name, const QString &caption, bool checkable = false)
{
    auto *item = new QAction(caption, owner);
    item->setObjectName(name);
    item->setCheckable(checkable);
    return item;
}

} // namespace corvane::main_window

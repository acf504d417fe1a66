#pragma once
#include <QHash>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

// The main window's menu bar as designed: every menu and item in its order
// with its caption, shortcut and starting state. Each action's objectName is
// the item's name (mnuRun, mnuShowVal, ...); the window connects them.
struct MainMenus {
    QHash<QString, QAction*> items;  // by name, menus included (mnuFile, ...)
    QMenu* mnuSV = nullptr;          // also the graph windows' context menu

    QAction* item(const QString& name) const { return items.value(name); }
};

MainMenus buildMainMenus(QMenuBar* bar);

#include "ui/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// One line per entry. A menu line opens a menu; "sub" opens a submenu of the
// menu above; items follow their menu. Items the design shows but nobody
// can choose yet start disabled. "S&et", "W&indow" and "Z&cor" leave Alt+S,
// Alt+W and Alt+Z to the toolbar's &Stop, &Write and &Z-COR: two owners of
// one letter make Qt press neither.
struct Entry {
    enum Kind { Menu, Sub, EndSub, Item } kind;
    const char* name;
    const char* caption;
    bool enabled = true;
    bool checkable = false;
    const char* shortcut = nullptr;
};

// clang-format off
const Entry kMenus[] = {
    {Entry::Menu, "mnuFile", "&File"},
    {Entry::Item, "mnuRunSaving", "&Run Saving"},
    {Entry::Item, "mnuEndSaving", "&End Saving", false},
    {Entry::Item, "mnuReadConf", "Load &PreSet"},
    {Entry::Item, "mnuSaveConf", "&Save Config"},
    {Entry::Item, "mnuExit", "E&xit"},
    {Entry::Menu, "mnuMode", "&Mode"},
    {Entry::Item, "mnuFind", "&Find"},
    {Entry::Item, "mnuRun", "&Run"},
    {Entry::Item, "mnuStop", "&Stop", false},
    {Entry::Menu, "mnuView", "&View"},
    {Entry::Item, "mnuDigital", "&Digital", false},
    {Entry::Item, "mnuTable", "&Table", false},
    {Entry::Item, "mnuDiagram", "Dia&gram", false},
    {Entry::Item, "mnuGraph", "&Graph", false},
    {Entry::Menu, "mnuSet", "S&et"},
    {Entry::Item, "mnuSetCom", "&Com Port"},
    {Entry::Item, "mnuSetPath", "&Path"},
    {Entry::Item, "mnuAlarm", "&Alarm"},
    {Entry::Item, "mnuSetNetwork", "&Network"},
    {Entry::Menu, "mnuWindow", "W&indow"},
    {Entry::Sub, "mnuArrange", "&Arrange", false},
    {Entry::Item, "mnuHorizontal", "&Horizontal", false},
    {Entry::Item, "mnuVertical", "&Vertical", false},
    {Entry::Item, "mnuCascade", "&Cascade", false},
    {Entry::EndSub, "", ""},
    {Entry::Item, "mnuOnTop", "Window O&n Top", false},
    {Entry::Item, "mnuOffTop", "Window O&ff Top", false},
    {Entry::Menu, "mnuHelp", "Help"},
    {Entry::Item, "mnuContents", "Contents", false},
    {Entry::Item, "mnuAbout", "About Nivaro"},
    {Entry::Menu, "mnuSV", "SV"},
    {Entry::Item, "mnuShowVal", "Sh&ow Value", true, true},
    {Entry::Menu, "mnuZCor", "Z&cor"},
    {Entry::Item, "mnu2ppmNow", "&2ppmNow", true, false, "F5"},
};
// clang-format on

}  // namespace

MainMenus buildMainMenus(QMenuBar* bar) {
    MainMenus m;
    QMenu* menu = nullptr;
    QMenu* top = nullptr;
    for (const Entry& e : kMenus) {
        const QString name = QString::fromLatin1(e.name);
        const QString caption = QString::fromUtf8(e.caption);
        switch (e.kind) {
        case Entry::Menu:
            top = menu = bar->addMenu(caption);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            m.items.insert(name, menu->menuAction());
            if (name == QLatin1String("mnuSV")) m.mnuSV = menu;
            break;
        case Entry::Sub:
            menu = top->addMenu(caption);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            menu->menuAction()->setEnabled(e.enabled);
            m.items.insert(name, menu->menuAction());
            break;
        case Entry::EndSub: menu = top; break;
        case Entry::Item: {
            QAction* a = menu->addAction(caption);
            a->setObjectName(name);
            a->setEnabled(e.enabled);
            a->setCheckable(e.checkable);
            if (e.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
            m.items.insert(name, a);
            break;
        }
        }
    }
    // Shown only while recording.
    m.item(QStringLiteral("mnuEndSaving"))->setVisible(false);
    return m;
}

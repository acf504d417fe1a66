#pragma once
#include <memory>

#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/CommControl.h"
#include "ui/MDIFrm.h"

namespace testutil {

// The program's own start-up from the main window on, as the tests need it:
// defaults, the settings file named by st.IniFile, port 2, windows shown.
inline std::unique_ptr<MDIFrm> startMainWindow(SharedState& st) {
    auto w = std::make_unique<MDIFrm>(st);
    iniDef(st);
    st.NCOM = 2;
    w->comm().setCommPort(st.NCOM);
    w->startUp();
    return w;
}

// Ends it the way the user does (Exit), then frees it.
inline void exitMainWindow(std::unique_ptr<MDIFrm>& w) {
    if (!w) return;
    w->mnuExit_Click();
    w.reset();
}

}  // namespace testutil

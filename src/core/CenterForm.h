#pragma once

class QWidget;

// Centres a top-level window on its screen: Left = (screen width - window
// width) \ 2, Top = (screen height - window height) \ 2, in whole twips.
// The port, paths, calibration and customer-ID dialogs call it while they
// load. Returns true.
bool CenterForm(QWidget& window);

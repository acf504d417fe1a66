/*
 * Builds one icon from seven PNG sizes on first use and sets it for the application, unless the
 * cache keys show it is already set.
 */
#include "ui/ProgramIcon.h"

#include <QApplication>

QIcon programIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            i.addFile(QStringLiteral(":/icons/hicolor/%1x%1/nivaro.png").arg(size), QSize(size, size));
        return i;
    }();
    return icon;
}

void installProgramIcon() {
    if (QApplication::windowIcon().cacheKey() != programIcon().cacheKey()) QApplication::setWindowIcon(programIcon());
}

// Process start: the desktop session first, then the program's WinMain.
#include <QApplication>

#include "Win32.h"

int main(int argc, char** argv) {
    // The program takes no command-line arguments; Qt sees only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    // Modal dialogs run their own loops and end the program by returning.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    char noCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, 1);
}

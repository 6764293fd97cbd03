// Where a window of the dialog manager meets its Qt widget. For tests that click or
// look at a control the way a user does; the program itself never sees Qt.
#pragma once

#include "Win32.h"

class QString;
class QWidget;

QWidget* QtWidgetOf(HWND hWnd);
// The dialog or control that widget w belongs to, or nullptr.
HWND HwndOfWidget(const QWidget* w);
// A control's text as shown: one '&' marks an access key and is not shown; "&&" is '&'.
QString WithoutAccessKey(QString text);
// Called once, before the first window, to start the desktop session (the QApplication);
// nothing is called where one is running already.
void SetDesktopStarter(void (*start)());

// SPDX-License-Identifier: GPL-3.0-or-later
// The frame a window manager will give a window that is not shown yet.
#pragma once

#include <QMargins>

class QWidget;

// Asked of an X11 window manager with _NET_REQUEST_FRAME_EXTENTS, as EWMH has clients do
// before they map a window. Empty margins where no window manager answers in a short while,
// or off X11.
QMargins FrameExtentsBeforeShow(QWidget* window);

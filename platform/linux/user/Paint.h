// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: a device context is a QPainter on the window's widget while Qt paints it.
#pragma once

#include <QPainter>

#include "Win32.h"

struct HDC__ {
    QPainter painter;
};

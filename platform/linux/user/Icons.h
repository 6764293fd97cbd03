// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of the program's resources as Qt sees them.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "Win32.h"

const QIcon& IconOf(HICON hIcon);
QPixmap IconPixmap(HICON hIcon, int size);
// The images of an icon group, largest first.
int IconImageCount(HICON hIcon);

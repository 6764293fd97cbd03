// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog template's font, and dialog units in pixels by that font, by Win32's rule.
#pragma once

#include <QFont>

#include "OstrelExt.h"

struct BaseUnits {
    int x, y;
    int X(int du) const { return (du * x + 2) / 4; }
    int Y(int du) const { return (du * y + 4) / 8; }
};

QFont TemplateFont(const OSTREL_DLGTEMPLATE& t);
BaseUnits BaseUnitsOf(const QFont& font);

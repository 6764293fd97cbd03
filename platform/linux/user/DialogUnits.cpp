// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogUnits.h"

#include <QFontMetrics>

#include "Codepage.h"

QFont TemplateFont(const OSTREL_DLGTEMPLATE& t) {
    // The usual dialog faces are not on Linux desktops; Liberation Sans has their metrics.
    const QString face = FromAnsi(t.fontFace ? t.fontFace : "MS Shell Dlg");
    static const char* const kWindowsFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                                "Microsoft Sans Serif", "Tahoma", "Arial", "Segoe UI"};
    QFont font(face);
    for (const char* f : kWindowsFaces)
        if (face.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) font = QFont(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(t.pointSize ? t.pointSize : 8);
    font.setWeight(t.weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, fm.height()};
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Yardsticks for start-up: a bare Qt dialog of the main window's size, and with
// "controls" the same dialog holding the same kinds and number of Qt widgets.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

#include "RateTable.h"

int main(int argc, char** argv) {
    const bool controls = argc > 1 && std::strcmp(argv[1], "controls") == 0;
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare Dialog"));
    dialog.setFixedSize(441, 334);
    if (controls) {
        new QGroupBox(QStringLiteral("Port"), &dialog);
        (new QPushButton(QStringLiteral("Exit"), &dialog))->move(313, 301);
        (new QLineEdit(QStringLiteral("N0NE"), &dialog))->move(122, 51);
        (new QLabel(QStringLiteral("Callsign:"), &dialog))->move(50, 56);
        for (int i = 0; i < 8; i++) (new QRadioButton(QStringLiteral("COM%1").arg(i + 1), &dialog))->move(68 + 99 * (i / 4), 117 + 34 * (i % 4));
        (new QPushButton(QStringLiteral("Transmit"), &dialog))->move(90, 290);
        auto* combo = new QComboBox(&dialog);
        combo->setEditable(true);
        for (const DWORD rate : g_RateTable) combo->addItem(QString::number(rate).rightJustified(5));
        combo->move(290, 119);
        (new QLabel(QStringLiteral("Baud Rate"), &dialog))->move(295, 94);
    }
    return dialog.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessKey.h"

QString WithoutAccessKey(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

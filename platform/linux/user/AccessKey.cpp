#include "AccessKey.h"

QString WithoutAccessKey(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Access keys in the texts of controls.
#pragma once

#include <QString>

// A control's text as shown: one '&' marks an access key and is not shown; "&&" is '&'.
QString WithoutAccessKey(QString text);

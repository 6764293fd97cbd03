// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told about dialogs and their controls.
#pragma once

// Installs, once, the accessible interfaces of dialogs, group boxes, radio buttons and text
// fields, and the radio groups' MEMBER_OF relation on the Linux accessibility bus (AT-SPI).
void InstallAccessibility();

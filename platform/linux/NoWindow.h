// SPDX-License-Identifier: GPL-3.0-or-later
// Why no window can open, by the choice of platform the toolkit makes.
#pragma once

#include <string>

// The platform QT_QPA_PLATFORM names, else Wayland in a Wayland session, then X11: why none
// of them can open a window; "" when one may (or when the platform needs no display).
std::string WhyNoWindow();

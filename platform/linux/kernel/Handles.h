// SPDX-License-Identifier: GPL-3.0-or-later
// What a HANDLE of this layer stands for: a comm port, a thread, a mutex or a standard
// stream. Every object is a HandleObject; CloseHandle ends any of them through Close.
#pragma once

#include "Win32.h"

struct HandleObject {
    virtual ~HandleObject() = default;
    // Releases what the handle holds and deletes the object.
    virtual BOOL Close() = 0;
};

inline HandleObject* HandleObjectOf(HANDLE h) {
    return h == nullptr || h == INVALID_HANDLE_VALUE ? nullptr : static_cast<HandleObject*>(h);
}

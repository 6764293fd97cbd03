// What a HANDLE stands for: a comm port or a thread. CloseHandle ends it through Close.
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

// What a HANDLE of this layer points at. Every object begins with its kind, so that a
// call that takes any handle (CloseHandle) can tell a comm port from a mutex.
#pragma once

#include "Win32.h"

enum class HandleKind { CommPort, Mutex };

struct HandleObject {
    HandleKind kind;
};

// The object behind a handle when it is a T; nullptr for any other handle.
template <typename T>
T* ObjectOf(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    auto* object = static_cast<HandleObject*>(h);
    return object->kind == T::kKind ? static_cast<T*>(object) : nullptr;
}

// Closes a comm port (Serial.cpp); FALSE for a handle that is none.
BOOL CloseCommPort(HANDLE hObject);

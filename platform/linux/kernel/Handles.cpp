// SPDX-License-Identifier: GPL-3.0-or-later
// The one CloseHandle for every kind of handle: each object closes itself.
#include "Handles.h"

#include <cerrno>

BOOL CloseHandle(HANDLE hObject) {
    HandleObject* object = HandleObjectOf(hObject);
    if (!object) return errno = EBADF, FALSE;
    return object->Close();
}

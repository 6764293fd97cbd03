// SPDX-License-Identifier: GPL-3.0-or-later
// The thread's last-error code and the words of the codes this layer sets.
#include "Errors.h"

#include <cstring>

namespace {

thread_local DWORD t_code = ERROR_SUCCESS;
// The words of the thread's last failure, for the code it was set with.
thread_local DWORD t_textCode = ERROR_SUCCESS;
thread_local std::string t_text;

struct CodeText {
    DWORD code;
    const char* text;
};
constexpr CodeText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

}  // namespace

DWORD GetLastError() { return t_code; }

void SetLastError(DWORD dwErrCode) { t_code = dwErrCode; }

void SetLastErrorText(DWORD code, const std::string& text) {
    t_code = t_textCode = code;
    t_text = text;
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, void*) {
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer || nSize == 0) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::string text;
    if (dwMessageId == t_code && dwMessageId == t_textCode && !t_text.empty()) {
        text = t_text;
    } else {
        for (const CodeText& c : kTexts)
            if (c.code == dwMessageId) text = c.text;
    }
    if (text.empty() || text.size() >= nSize) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

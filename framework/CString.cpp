// SPDX-License-Identifier: GPL-3.0-or-later
#include "CString.h"

#include <vector>

#include "ModuleState.h"

BOOL CString::LoadString(UINT nID) {
    // A string that fills the buffer may have been cut: try again with more room.
    for (std::size_t size = 256;; size *= 2) {
        std::vector<char> buffer(size);
        const int nLength = ::LoadStringA(AfxGetResourceHandle(), nID, buffer.data(), static_cast<int>(size));
        if (nLength < static_cast<int>(size) - 1) {
            m_str.assign(buffer.data(), static_cast<std::size_t>(nLength > 0 ? nLength : 0));
            return nLength > 0;
        }
    }
}

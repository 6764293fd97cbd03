#include "CString.h"

BOOL CString::LoadString(UINT nID) {
    LPCSTR psz = nullptr;
    const int nLength = LoadStringA(nullptr, nID, reinterpret_cast<LPSTR>(&psz), 0);
    m_str.assign(psz ? psz : "", static_cast<std::size_t>(nLength > 0 ? nLength : 0));
    return nLength > 0;
}

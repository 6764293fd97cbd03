#include "CWnd.h"

#include <map>

namespace {

std::map<HWND, CWnd*>& Windows() {
    static std::map<HWND, CWnd*> windows;
    return windows;
}

}  // namespace

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    Windows()[hWnd] = this;
}

void CWnd::Detach() {
    Windows().erase(m_hWnd);
    m_hWnd = nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const Message outer = m_current;
    m_current = {message, wParam, lParam};
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wParam);
    const LRESULT result = entry ? entry->pfnCall(this, wParam, lParam) : Default();
    m_current = outer;
    return result;
}

LRESULT CWnd::Default() { return ::DefDlgProcA(m_hWnd, m_current.message, m_current.wParam, m_current.lParam); }

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

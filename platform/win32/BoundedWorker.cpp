// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoundedWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

long MillisecondsUntil(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

BoundedWorker::BoundedWorker(Work pfnWork, void* pContext, DWORD dwIdleMs)
    : m_pfnWork(pfnWork),
      m_pContext(pContext),
      m_dwIdleMs(dwIdleMs),
      m_hLock(CreateEventA(nullptr, FALSE, TRUE, nullptr)),
      m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_hDone(CreateEventA(nullptr, TRUE, TRUE, nullptr)) {}

void BoundedWorker::Lock() { WaitForSingleObject(m_hLock, INFINITE); }

void BoundedWorker::Unlock() { SetEvent(m_hLock); }

BOOL BoundedWorker::Start() {
    if (m_bUnderWay) return TRUE;
    if (!m_hLock || !m_hWake || !m_hDone) return FALSE;
    if (!m_hThread && !(m_hThread = CreateThread(nullptr, 0, &BoundedWorker::Thread, this, 0, nullptr))) return FALSE;
    m_bUnderWay = TRUE;
    m_nStarted++;
    m_started = Clock::now();
    ResetEvent(m_hDone);
    SetEvent(m_hWake);
    return TRUE;
}

BOOL BoundedWorker::Wait(std::chrono::milliseconds within) {
    if (!m_bUnderWay) return TRUE;
    const unsigned long nAwaited = m_nStarted;
    const DWORD dwLeft = static_cast<DWORD>(MillisecondsUntil(m_started + within));
    Unlock();
    WaitForSingleObject(m_hDone, dwLeft);
    Lock();
    return m_nFinished >= nAwaited;  // another piece may have started since
}

DWORD WINAPI BoundedWorker::Thread(LPVOID pv) {
    auto* self = static_cast<BoundedWorker*>(pv);
    for (;;) {
        if (WaitForSingleObject(self->m_hWake, self->m_dwIdleMs) != WAIT_OBJECT_0) {
            self->Lock();
            if (!self->m_bUnderWay) {  // nothing came: the thread ends, and the next piece starts another
                CloseHandle(self->m_hThread);
                self->m_hThread = nullptr;
                self->Unlock();
                return 0;
            }
            self->Unlock();
            continue;  // a piece came as the wait ended: its wake-up is waiting
        }
        self->m_pfnWork(self->m_pContext);
        self->Lock();
        self->m_bUnderWay = FALSE;
        self->m_nFinished = self->m_nStarted;
        SetEvent(self->m_hDone);
        self->Unlock();
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Work that may not answer (a file system that hangs, a name lookup, a driver), done on a
// thread of its own and waited for with a bound. Written to the calls both builds have
// (CreateThread, events, WaitForSingleObject): one piece, used wherever a wait is bounded.
#pragma once

#include <chrono>

#include "Win32.h"

// Milliseconds from now until t, rounded up; 0 once it has passed.
long MillisecondsUntil(std::chrono::steady_clock::time_point t);

// One thread that does one piece of work at a time: the thread starts with the first piece
// and is kept while work comes; after dwIdleMs with none it ends (never, with INFINITE), and
// the next piece starts it again. Whoever waits, waits for the piece under way, never past the bound counted from
// its start: a piece that never ends keeps this one thread, and adds no other. A worker is
// never freed (make it with new): a piece still under way at exit writes into nothing freed.
class BoundedWorker {
public:
    using Work = void (*)(void* pContext);
    BoundedWorker(Work pfnWork, void* pContext, DWORD dwIdleMs);
    BoundedWorker(const BoundedWorker&) = delete;
    BoundedWorker& operator=(const BoundedWorker&) = delete;

    // Guards what the work and its askers share (the work's context): Start, Wait and the
    // work itself take it; hold it to read or change the context.
    void Lock();
    void Unlock();

    // Starts a piece unless one is under way. FALSE when no thread can start. Called with
    // the lock held.
    BOOL Start();
    // Whether a piece is under way, and when the last one started. Called with the lock held.
    BOOL UnderWay() const { return m_bUnderWay; }
    std::chrono::steady_clock::time_point Started() const { return m_started; }
    // Waits for the piece under way to end, at most until `within` after its start. TRUE when
    // it ended (or none was under way). Called with the lock held, which it leaves while it waits.
    BOOL Wait(std::chrono::milliseconds within);

private:
    static DWORD WINAPI Thread(LPVOID pv);

    Work m_pfnWork;
    void* m_pContext;
    DWORD m_dwIdleMs;
    HANDLE m_hLock;  // auto-reset, signalled while nobody holds it
    HANDLE m_hWake;  // auto-reset: a piece is to start
    HANDLE m_hDone;  // manual-reset: signalled while no piece is under way
    HANDLE m_hThread = nullptr;
    BOOL m_bUnderWay = FALSE;
    unsigned long m_nStarted = 0, m_nFinished = 0;  // pieces started, and finished
    std::chrono::steady_clock::time_point m_started{};
};

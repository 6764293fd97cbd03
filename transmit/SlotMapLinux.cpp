// SPDX-License-Identifier: GPL-3.0-or-later
// Where a slot leads on Linux: the DOS device of its name, as the port folder or the
// usual device of its kind gives it (QueryDosDeviceA), and what is there now.
#include "PortSlots.h"

#include <string>

#include "KissTcp.h"
#include "OstrelExt.h"

const LPCSTR SLOT_SETTING_HELP =
    "A slot is given a device by a symlink in the port folder: $OSTREL_PORTS_DIR, else\n"
    "$XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports. For example\n"
    "  mkdir -p ~/.config/ostrel/ports\n"
    "  ln -s /dev/ttyUSB0 ~/.config/ostrel/ports/COM1\n"
    "  ln -s tcp:localhost:8001 ~/.config/ostrel/ports/COM5   (KISS over TCP)\n";

SlotLead LookAtSlot(LPCSTR pszSlot, DWORD dwMilliseconds) {
    // The first ask starts every slot's look, each on its slot's own thread, so that the
    // slots asked one after another (the tips as the window is made) wait one bound together.
    static const bool started = [] {
        for (const LPCSTR slot : g_PortTable) StartSlotLook(slot);
        return true;
    }();
    (void)started;
    DOSDEVICESTATEA state;
    SlotLead lead;
    if (!GetDosDeviceStateA(pszSlot, &state, dwMilliseconds)) {
        lead.bAnswered = FALSE;
        return lead;
    }
    lead.bAnswered = state.bAnswered;
    lead.strSource = state.bMapped ? "port folder" : "default";
    lead.strTarget = state.szTarget;
    lead.strName = state.szName;
    lead.strState = state.szState;
    return lead;
}

CString SlotTarget(LPCSTR pszSlot, CString*, CString*) {
    char target[4096];
    if (QueryDosDeviceA(pszSlot, target, sizeof target) && IsTcpTarget(target)) return target;
    return pszSlot;
}

void StartSlotLook(LPCSTR pszSlot) {
    DOSDEVICESTATEA state;
    GetDosDeviceStateA(pszSlot, &state, 0);
}

CString CommTarget(LPCSTR pszOpened) {
    char target[4096];
    return GetLastCommTargetA(target, sizeof target) ? target : pszOpened;
}

// The comm layer here keeps what a failure found, in the words of the line.
CString CommFailure(LPCSTR pszStep, DWORD dwError) {
    char words[1024];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, words, sizeof words,
                       nullptr))
        return words;
    return (std::string(pszStep) + ": error " + std::to_string(dwError)).c_str();
}

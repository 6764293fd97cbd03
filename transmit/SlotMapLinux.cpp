// SPDX-License-Identifier: GPL-3.0-or-later
// Where a slot leads on Linux: the DOS device of its name, as the port folder or the
// usual device of its kind gives it (QueryDosDeviceA), and what is there now.
#include "PortSlots.h"

#include "KissTcp.h"

const LPCSTR SLOT_SETTING_HELP =
    "A slot is given a device by a symlink in the port folder: $OSTREL_PORTS_DIR, else\n"
    "$XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports. For example\n"
    "  mkdir -p ~/.config/ostrel/ports\n"
    "  ln -s /dev/ttyUSB0 ~/.config/ostrel/ports/COM1\n"
    "  ln -s tcp:localhost:8001 ~/.config/ostrel/ports/COM5   (KISS over TCP)\n";

SlotLead LookAtSlot(LPCSTR pszSlot, DWORD dwMilliseconds) {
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

CString SlotTarget(LPCSTR pszSlot) {
    char target[4096];
    if (QueryDosDeviceA(pszSlot, target, sizeof target) && IsTcpTarget(target)) return target;
    return pszSlot;
}

void StartSlotLook(LPCSTR pszSlot) {
    DOSDEVICESTATEA state;
    GetDosDeviceStateA(pszSlot, &state, 0);
}

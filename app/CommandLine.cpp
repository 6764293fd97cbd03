// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <string>

#include "LineSettings.h"
#include "PortList.h"
#include "Monitor.h"
#include "PortSlots.h"
#include "TransmitSequence.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrel [--ports [--all] | --help | --version | --transmit SLOT [--rate RATE] [--callsign CALLSIGN]]";

// The callsign box's first text.
constexpr const char* kInitialCallsign = "N0NE";

// The rate table's rates as a sentence names them: "1200, 4800, 9600 or 19200".
std::string RateWords() {
    std::string words;
    for (int r = 0; r < RATE_COUNT; r++)
        words += (r == 0 ? "" : r + 1 == RATE_COUNT ? " or " : ", ") + std::to_string(g_RateTable[r]);
    return words;
}

int Help() {
    std::printf("%s\n"
                "Sends one KISS test frame to a TNC on a COM slot: type the callsign, pick the slot\n"
                "and the rate, press Transmit.\n\n"
                "  --ports    list the eight COM slots: where each leads and what is there now\n"
                "  --all      with --ports: then every serial port of the system, what it is, and\n"
                "             the slot it is in or the setting that puts it in one\n"
                "  --transmit SLOT\n"
                "             press Transmit once without a window: send the test frame to SLOT\n"
                "             (COM1 to COM8) and print what went out, or why nothing did; exit 0\n"
                "             when the line took the frame or the TCP TNC acknowledged it, else 1.\n"
                "             With a monitor set, wait up to 10 s for the frame to be heard on\n"
                "             the air: exit 0 when heard, 3 when sent but not heard\n"
                "  --rate RATE\n"
                "             with --transmit: %s bit/s (else the slot's own rate,\n"
                "             else the port's)\n"
                "  --callsign CALLSIGN\n"
                "             with --transmit: the source callsign (else N0NE)\n"
                "  --help     show this help\n"
                "  --version  show the version\n\n"
                "%s%s%s",
                kUsage, RateWords().c_str(), SLOT_SETTING_HELP, LINE_SETTING_HELP, MONITOR_SETTING_HELP);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// How long --ports waits for each slot.
constexpr DWORD kListBoundMs = 2000;

// --ports: a row per slot on standard output. Returns the exit status.
int ListSlots() {
    SlotLead leads[PORT_COUNT];
    std::size_t width = 0;
    // Every slot's look starts at once, so that slots that do not answer cost one bound together.
    for (int i = 0; i < PORT_COUNT; i++) StartSlotLook(g_PortTable[i]);
    for (int i = 0; i < PORT_COUNT; i++) {
        leads[i] = DescribeSlotLead(g_PortTable[i], kListBoundMs);
        if (!leads[i].bAnswered) leads[i].strState = "does not answer";
        width = std::max(width, static_cast<std::size_t>(SlotWhere(leads[i]).GetLength()));
    }
    for (int i = 0; i < PORT_COUNT; i++) {
        std::string state = static_cast<LPCSTR>(leads[i].strState);
        if (!leads[i].strLine.IsEmpty()) state += std::string("; ") + static_cast<LPCSTR>(leads[i].strLine);
        std::printf("%-4s  %-11s  %-*s  %s\n", g_PortTable[i], static_cast<LPCSTR>(leads[i].strSource),
                    static_cast<int>(width), static_cast<LPCSTR>(SlotWhere(leads[i])), state.c_str());
    }
    ListMonitor();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Version() {
    std::printf("ostrel %s\n", OSTREL_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A program of the Windows subsystem starts without standard streams: started from a
// console, it writes to that console. A process that has them keeps them.
void UseParentConsole() {
    if (!GetStdHandle(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A stream the console cannot take stays as it was: there is nowhere to say so.
        if (!std::freopen("CONOUT$", "w", stdout)) return;
        if (!std::freopen("CONOUT$", "w", stderr)) return;
    }
}

int Usage() {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

// --transmit SLOT [--rate RATE] [--callsign CALLSIGN], each option once, in any order:
// the press of the window's Transmit button with these fields.
int Transmit(int argc, char** argv) {
    int nPort = -1, nRate = -1;
    const char* callsign = nullptr;
    for (int i = 0; i < PORT_COUNT; i++)
        if (std::strcmp(argv[2], g_PortTable[i]) == 0) nPort = i;
    if (nPort < 0) return Usage();
    bool rateGiven = false;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage();
        if (std::strcmp(argv[i], "--rate") == 0 && !rateGiven) {
            rateGiven = true;
            for (int r = 0; r < RATE_COUNT; r++)
                if (std::to_string(g_RateTable[r]) == argv[i + 1]) nRate = r;
            if (nRate < 0) return Usage();
        } else if (std::strcmp(argv[i], "--callsign") == 0 && !callsign) {
            callsign = argv[i + 1];
        } else {
            return Usage();
        }
    }
    CString strCallsign = callsign ? callsign : kInitialCallsign;
    int nListen = 0;
    const PressReport report = TransmitTestFrame(nPort, strCallsign, nRate, &nListen);
    if (!report.bSent) return 1;  // a failure's line is on standard error already
    WriteReportLine(report, TRUE);
    if (nListen == 0) return 0;
    const MonitorHearing hearing = WaitListening(nListen);
    WriteHearingLine(report, hearing, TRUE);
    // A monitor that cannot be reached is no fault of the press.
    return hearing.kind == MonitorHearing::NOT_HEARD ? 3 : 0;
}

}  // namespace

BOOL RunCommandLine(int argc, char** argv, int* pnExitCode) {
    if (argc <= 1) return FALSE;
    UseParentConsole();
    // "/?" is how a Windows user asks a program for help: it is --help.
    const char* option = std::strcmp(argv[1], "/?") == 0 ? "--help" : argv[1];
    if (std::strcmp(option, "--transmit") == 0) {
        *pnExitCode = argc >= 3 ? Transmit(argc, argv) : Usage();
        return TRUE;
    }
    if (argc == 3 && std::strcmp(option, "--ports") == 0 && std::strcmp(argv[2], "--all") == 0) {
        const int nSlots = ListSlots();
        std::printf("\n");
        const int nPorts = ListSystemPorts();
        *pnExitCode = nSlots ? nSlots : nPorts;
        return TRUE;
    }
    if (argc > 2 || (std::strcmp(option, "--ports") && std::strcmp(option, "--help") && std::strcmp(option, "--version"))) {
        std::fprintf(stderr, "%s\n", kUsage);
        *pnExitCode = 2;
    } else if (std::strcmp(option, "--ports") == 0) {
        *pnExitCode = ListSlots();
    } else if (std::strcmp(option, "--help") == 0) {
        *pnExitCode = Help();
    } else {
        *pnExitCode = Version();
    }
    return TRUE;
}

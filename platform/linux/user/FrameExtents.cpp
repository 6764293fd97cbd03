// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameExtents.h"

#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

// The four CARDINALs of property `atom` on `window`: left, right, top, bottom. False when unset.
bool Extents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, QMargins* m) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool set = r && r->format == 32 && xcb_get_property_value_length(r) == 16;
    if (set) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        *m = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
    }
    std::free(r);
    return set;
}

}  // namespace

QMargins FrameExtentsBeforeShow(QWidget* window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // No window manager: no frame.
    xcb_get_property_reply_t* check = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool managed = check && xcb_get_property_value_length(check) == 4;
    std::free(check);
    if (!managed) return {};
    const auto win = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    QMargins m;
    if (Extents(c, win, extents, &m)) return m;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    // The window manager sets the property on the window; a short wait for it.
    for (int i = 0; i < 50; i++) {
        if (Extents(c, win, extents, &m)) return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return {};
}

#include "platform/WindowManager.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

/// An answer (or an error) of the X server, which the caller frees.
struct FreeXcb {
    void operator()(void* answer) const { std::free(answer); }
};
template <typename T> using XcbOwned = std::unique_ptr<T, FreeXcb>;

/// The state a window asks to change to: ICCCM's NormalState.
constexpr quint32 kNormalState = 1;

}  // namespace

bool AskToRestoreWithoutActivating(QWidget& window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.isWindow() || !window.testAttribute(Qt::WA_WState_Created))
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    // The request goes to the root window of the window's screen, where the
    // window manager listens. Both questions go out at once: one round trip.
    static constexpr char kChangeState[] = "WM_CHANGE_STATE";
    const xcb_intern_atom_cookie_t atomAsked =
        xcb_intern_atom(connection, false, sizeof kChangeState - 1, kChangeState);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection, id);
    xcb_generic_error_t* atomError = nullptr;
    xcb_generic_error_t* geometryError = nullptr;
    const XcbOwned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, atomAsked, &atomError));
    const XcbOwned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryAsked, &geometryError));
    const XcbOwned<xcb_generic_error_t> atomFailed(atomError), geometryFailed(geometryError);
    if (!atom || !geometry)
        return false;

    xcb_client_message_event_t request {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = atom->atom;
    request.data.data32[0] = kNormalState;
    xcb_send_event(connection, false, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    return true;
}

}  // namespace platform

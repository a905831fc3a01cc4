/* Waits until a running X client has, most likely, handled the events sent to
 * it so far.
 *
 *     e2e_xsync WINDOW [ROUNDS] [SECONDS]
 *
 * Sends the client that owns WINDOW a _NET_WM_PING message, the window
 * manager's "are you alive" question, and waits for its answer on the root
 * window; then again, ROUNDS times in all (default 3), each ping sent once
 * the answer to the one before has come.
 *
 * What an answer proves, measured with a Qt program that counts the keys it
 * handles (xdotool sending four keys, 20 ms of work per key): the client has
 * READ every event the X server gave it before the ping, but not handled
 * them. Qt answers a ping while it reads it, and hands the keys and clicks it
 * read in the same pass of its event loop to its windows only after that
 * pass: one round left keys unhandled in 5 of 20 tries. A further ping is
 * answered in a later pass, after those were handled and the zero-time
 * timers they started had run, unless it arrives while the earlier pass is
 * still reading: on a machine kept busy (stress-ng --cpu 8), two rounds left
 * keys unhandled in 2, 4 and 2 of 100, 100 and 300 tries, three rounds in
 * none of 400. So the answers make it very likely, not certain, that the
 * client has acted on the input; what a test checks afterwards it waits for
 * as a condition (a screenshot retaken, a file polled, a window name
 * awaited).
 *
 * A window that the client destroys while a ping to it is on its way (a
 * splash, a menu or a tool tip closing) never answers: the client drops
 * events for windows it has let go of. The window's destruction ends the
 * wait as "gone", so that the caller asks another window.
 *
 * Exits 0 when every answer came, 1 when one did not come within SECONDS
 * (default 20), 2 when the window is gone (or goes while waiting), on a
 * usage or a display error.
 */

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

static long long now_ms(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/* Sends one ping to WINDOW and waits for the answer that carries STAMP. */
static int ping(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t protocols,
                xcb_atom_t ping_atom, uint32_t stamp, long long deadline)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping_atom;
    message.data.data32[1] = stamp;
    message.data.data32[2] = window;
    /* An empty event mask delivers the message to the window's owner. */
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    pollfd fd{};
    fd.fd = xcb_get_file_descriptor(c);
    fd.events = POLLIN;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            bool answered = false;
            if (event->response_type == 0) { /* an error: the window is gone */
                free(event);
                return 2;
            }
            /* The window was destroyed after the ping reached the client:
               a client that has let go of the window drops what comes
               for it, and no answer will come. */
            if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window) {
                free(event);
                return 2;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const xcb_client_message_event_t* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                answered = answer->window == root && answer->type == protocols &&
                           answer->data.data32[0] == ping_atom && answer->data.data32[1] == stamp;
            }
            free(event);
            if (answered)
                return 0;
        }
        if (xcb_connection_has_error(c))
            return 2;
        const long long left = deadline - now_ms();
        if (left <= 0)
            return 1;
        poll(&fd, 1, static_cast<int>(left < 100 ? left : 100));
    }
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s WINDOW [ROUNDS] [SECONDS]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = strtoul(argv[1], &end, 0);
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    const int seconds = argc > 3 ? atoi(argv[3]) : 20;
    if (*end != '\0' || window == 0 || rounds < 1 || seconds < 1) {
        fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }

    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    /* The answer is sent to the root window, to the clients that listen for
       its structure or redirect its children's (a window manager): the
       first is enough here. Its children's structure tells when the window
       (a top-level window) is destroyed. */
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t ping_atom = intern(c, "_NET_WM_PING");

    const long long deadline = now_ms() + 1000LL * seconds;
    for (int round = 0; round < rounds; ++round) {
        const auto stamp = static_cast<uint32_t>(now_ms() & 0x7fffffff) ^ (static_cast<uint32_t>(round) << 24);
        const int status = ping(c, root, static_cast<xcb_window_t>(window), protocols, ping_atom, stamp, deadline);
        if (status != 0) {
            fprintf(stderr, "%s: window 0x%lx %s\n", argv[0], window,
                    status == 1 ? "did not answer in time" : "is gone or the display closed");
            xcb_disconnect(c);
            return status;
        }
    }
    xcb_disconnect(c);
    return 0;
}

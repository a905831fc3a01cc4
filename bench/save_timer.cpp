/* Times one save of a note through the X server, as a person makes it: a key
 * that changes the note, then Ctrl+S, timed from the moment Ctrl+S is sent
 * until the note's file is replaced.
 *
 *     save_timer WINDOW FILE PID [SECONDS]
 *
 * WINDOW is the note's window (it has the keyboard focus, with an item of its
 * list selected), FILE the note's file, PID the program's process. The tool
 * - presses Space, which checks or unchecks the selected item, and waits
 *   until the window's name ends in "*" (the note is marked changed);
 * - reads the CPU time the program has used so far (the sum over its threads
 *   of /proc/PID/task/TID/schedstat, in nanoseconds: /proc/PID/stat counts in
 *   ticks of 10 ms, coarser than a small note's save) and its page faults
 *   (/proc/PID/stat);
 * - watches FILE's folder (inotify), takes the time and presses Ctrl+S, and
 *   takes the time again when a file is renamed into the folder at FILE's
 *   name: the written note taking the old file's place;
 * - waits until the window's name no longer ends in "*" (the save is over)
 *   and reads the CPU time and page faults again.
 * Keys are sent through the XTEST extension, as a keyboard sends them; the
 * time from sending Ctrl+S includes the X server handing the key to the
 * program, a fraction of a millisecond.
 *
 * Prints one line: "save_ms cpu_ms faults" (milliseconds to the rename, the
 * program's CPU time from Ctrl+S to the end of the save, its page faults in
 * that time). Exits 0, or 1 when a step did not happen within SECONDS
 * (default 300), 2 on a usage, display or system error.
 */

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr xcb_keysym_t kSpace = 0x0020;
constexpr xcb_keysym_t kLetterS = 0x0073;
constexpr xcb_keysym_t kControlL = 0xffe3;

long long nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void fail(int code, const std::string& why)
{
    std::fprintf(stderr, "save_timer: %s\n", why.c_str());
    std::exit(code);
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

/// The key that gives `keysym` without a modifier, from the server's map.
xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    if (!map)
        fail(2, "the keyboard map could not be read");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int key = 0; key < count && !found; ++key) {
        if (syms[key * perKey] == keysym)
            found = static_cast<xcb_keycode_t>(setup->min_keycode + key);
    }
    std::free(map);
    if (!found)
        fail(2, "no key gives the keysym " + std::to_string(keysym));
    return found;
}

class Display {
public:
    explicit Display(xcb_window_t window) : m_window(window)
    {
        int screen = 0;
        m_c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_c))
            fail(2, "cannot open the display");
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_c, &xcb_test_id);
        if (!xtest || !xtest->present)
            fail(2, "the X server has no XTEST extension");
        m_netName = intern(m_c, "_NET_WM_NAME");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_window, XCB_CW_EVENT_MASK, &mask);
        m_space = keycodeOf(m_c, kSpace);
        m_s = keycodeOf(m_c, kLetterS);
        m_control = keycodeOf(m_c, kControlL);
        xcb_flush(m_c);
    }
    ~Display() { xcb_disconnect(m_c); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    void pressSpace()
    {
        key(m_space, true);
        key(m_space, false);
        xcb_flush(m_c);
    }
    /// Queues Ctrl+S; flush() sends it.
    void queueControlS()
    {
        key(m_control, true);
        key(m_s, true);
        key(m_s, false);
        key(m_control, false);
    }
    void flush() { xcb_flush(m_c); }

    /// Whether the window's name ends in "*": the note is marked changed.
    bool marked()
    {
        const std::string name = windowName();
        return !name.empty() && name.back() == '*';
    }

    /// Waits until the window is marked `changed`, or the deadline passes.
    bool waitMarked(bool changed, long long deadlineNs)
    {
        pollfd fd {xcb_get_file_descriptor(m_c), POLLIN, 0};
        for (;;) {
            if (marked() == changed)
                return true;
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
                std::free(event);  // a property changed: the name is read again
            if (xcb_connection_has_error(m_c))
                fail(2, "the display closed");
            const long long left = (deadlineNs - nowNs()) / 1000000;
            if (left <= 0)
                return false;
            poll(&fd, 1, static_cast<int>(left < 100 ? left : 100));
        }
    }

private:
    void key(xcb_keycode_t code, bool press)
    {
        xcb_test_fake_input(m_c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    }

    std::string windowName()
    {
        for (const xcb_atom_t property : {m_netName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                nullptr);
            std::string name;
            if (reply && reply->format == 8)
                name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!name.empty())
                return name;
        }
        return {};
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window;
    xcb_atom_t m_netName = XCB_ATOM_NONE;
    xcb_keycode_t m_space = 0;
    xcb_keycode_t m_s = 0;
    xcb_keycode_t m_control = 0;
};

/// The CPU time the process has used, over all its threads, in nanoseconds.
long long cpuNs(long pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        fail(2, "the program's process is gone");
    long long sum = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + '/' + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu)
            sum += onCpu;
    }
    closedir(dir);
    return sum;
}

/// The page faults of the process (minor and major).
long long pageFaults(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The fields after the command's name, which ends with the last ')':
    // state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        fail(2, "the program's process is gone");
    std::istringstream fields(line.substr(close + 2));
    std::string skip;
    long long minor = 0, childMinor = 0, major = 0;
    for (int i = 0; i < 7; ++i)
        fields >> skip;
    fields >> minor >> childMinor >> major;
    return minor + major;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s WINDOW FILE PID [SECONDS]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], &end, 0));
    const std::string file = argv[2];
    const long pid = std::strtol(argv[3], nullptr, 10);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 300;
    if (*end != '\0' || window == 0 || pid <= 0 || seconds < 1)
        fail(2, "bad arguments");
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const long long deadline = nowNs() + 1000000000LL * seconds;

    Display display(window);
    if (display.marked())
        fail(2, "the note is marked changed before the key that changes it");
    display.pressSpace();
    if (!display.waitMarked(true, deadline))
        fail(1, "Space did not mark the note changed");

    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO) < 0)
        fail(2, "the note's folder cannot be watched");
    const long long cpuBefore = cpuNs(pid);
    const long long faultsBefore = pageFaults(pid);
    display.queueControlS();
    const long long start = nowNs();
    display.flush();

    long long replaced = 0;
    alignas(inotify_event) char buffer[4096];
    pollfd fd {watch, POLLIN, 0};
    while (!replaced) {
        const long long left = (deadline - nowNs()) / 1000000;
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0)
            fail(1, "the note's file was not replaced");
        const ssize_t got = read(watch, buffer, sizeof buffer);
        const long long at = nowNs();
        for (ssize_t at_byte = 0; got > 0 && at_byte < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at_byte);
            if (event->len > 0 && name == event->name)
                replaced = at;
            at_byte += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!display.waitMarked(false, deadline))
        fail(1, "the note stayed marked changed after its file was replaced");
    const long long cpu = cpuNs(pid) - cpuBefore;
    const long long faults = pageFaults(pid) - faultsBefore;
    close(watch);
    std::printf("%.3f %.3f %lld\n", double(replaced - start) / 1e6, double(cpu) / 1e6, faults);
    return 0;
}

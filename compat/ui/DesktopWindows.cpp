/*
 * Asks the X server over XCB for the windows of each screen, picks the first that belongs to a
 * process, and restacks a given window. A search interns the atoms, lists a screen's windows
 * topmost first and then checks process id, machine and title in that order. Where many windows
 * are queried, the requests go out together before the first reply is read, so the wait is about
 * one round trip and not one per window. Nothing is kept between calls, and the overloads without
 * a connection borrow Qt's.
 */
#include "compat/ui/DesktopWindows.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace compat::ui {

namespace {

template<class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// XCB hands out replies allocated with malloc that the caller must free. A null reply is fine to
// wrap, since unique_ptr does not call its deleter on null.
template<class T>
XcbReply<T> xcbOwn(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

struct DesktopAtoms
{
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t clients = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t name = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t restack = XCB_ATOM_NONE;
};

DesktopAtoms internAtoms(xcb_connection_t* c)
{
    // The order must match the fields of DesktopAtoms, because the return below fills them by
    // position; a new name needs a new field and a new entry there.
    static constexpr const char* kNames[] = {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_WM_PID",
        "_NET_WM_NAME", "_NET_SUPPORTED", "_NET_RESTACK_WINDOW"};
    xcb_intern_atom_cookie_t cookies[std::size(kNames)];
    // The 0 asks the server to create a missing atom, so an atom stays XCB_ATOM_NONE only when its
    // request fails.
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(std::char_traits<char>::length(kNames[i])), kNames[i]);
    xcb_atom_t atoms[std::size(kNames)] = {};
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (auto reply = xcbOwn(xcb_intern_atom_reply(c, cookies[i], nullptr)))
            atoms[i] = reply->atom;
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

// A property's 32-bit values (windows, atoms, cardinals).
std::vector<std::uint32_t> longs(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<std::uint32_t> values;
    if (property == XCB_ATOM_NONE)
        return values;
    // The length counts 32-bit units, so at most 65536 values are read. If the property has
    // another type, the server returns no data and the result is empty.
    auto reply = xcbOwn(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 65536), nullptr));
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 12 bytes make 3 values.
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

// The root's children that show, topmost first: without a manager these
// are the programs' windows themselves.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* c, xcb_window_t root, bool shownOnly)
{
    std::vector<xcb_window_t> windows;
    auto tree = xcbOwn(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    if (shownOnly)
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_window_attributes(c, children[i]));
    // Reading the replies in reverse is fine, since XCB matches each to its cookie.
    for (int i = count - 1; i >= 0; --i) { // the tree lists them bottom to top
        if (shownOnly) {
            auto attributes = xcbOwn(xcb_get_window_attributes_reply(c, cookies[std::size_t(i)], nullptr));
            // Leaves out windows that vanished since the listing, those that bypass a manager
            // (menus and tooltips, typically) and those not on view.
            if (!attributes || attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
        }
        windows.push_back(children[i]);
    }
    return windows;
}

// The managed windows of one screen, topmost first. Managers disagree on
// the order of their stacking list, so the order is that of the frames
// (the root's children) the windows sit in.
std::vector<xcb_window_t> topLevels(xcb_connection_t* c, xcb_window_t root, const DesktopAtoms& atoms)
{
    // Either list will do, since the order is worked out below; the list's own order only settles
    // ties.
    std::vector<xcb_window_t> clients = longs(c, root, atoms.clients, XCB_ATOM_WINDOW);
    if (clients.empty())
        clients = longs(c, root, atoms.stacking, XCB_ATOM_WINDOW);
    // With neither list there is no manager to ask, so the root's visible children are the
    // candidates.
    if (clients.empty())
        return rootChildren(c, root, true);
    // Not filtered: these serve only as positions to sort by, and leaving out a hidden frame would
    // lose the place of its client.
    const std::vector<xcb_window_t> frames = rootChildren(c, root, false);
    // Each client's ancestor among the root's children, a level at a time.
    std::vector<xcb_window_t> top(clients);
    std::vector<bool> done(clients.size(), false);
    // For client C inside W inside frame F, top goes from C to W to F; the third query finds the
    // root as parent and stops there. The limit of 8 bounds the round trips.
    for (int depth = 0; depth < 8 && std::ranges::count(done, false) > 0; ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies(clients.size());
        for (std::size_t i = 0; i < clients.size(); ++i)
            if (!done[i])
                cookies[i] = xcb_query_tree(c, top[i]);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (done[i])
                continue;
            auto tree = xcbOwn(xcb_query_tree_reply(c, cookies[i], nullptr));
            // A window that has gone gives no reply; its climb ends at the last ancestor reached.
            if (!tree || tree->parent == root || tree->parent == XCB_NONE)
                done[i] = true;
            else
                top[i] = tree->parent;
        }
    }
    auto place = [&](std::size_t i) {
        const auto at = std::ranges::find(frames, top[i]);
        return std::size_t(at - frames.begin()); // past the end for one not found
    };
    std::vector<std::size_t> order(clients.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes by the place of their frame. With frames {F2, F1} and clients {a in F1, b in
    // F2} the places are 1 and 0, so b comes first. Being stable, the sort keeps list order for
    // clients that share a frame.
    std::ranges::stable_sort(order, {}, place);
    std::vector<xcb_window_t> windows;
    for (std::size_t i : order)
        windows.push_back(clients[i]);
    return windows;
}

// Any type is accepted, since titles come in several text encodings; only the presence of bytes
// counts, so a short read is enough.
bool hasTitleText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return false;
    auto reply = xcbOwn(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    return reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0;
}

std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    auto reply
        = xcbOwn(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    // The value need not end in a NUL, so its length is passed along. It is then cut at the first
    // NUL, if there is one.
    std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
        std::size_t(xcb_get_property_value_length(reply.get())));
    return text.substr(0, text.find('\0'));
}

// A process id means ours only for a window of this machine; a window that
// does not say where it runs is taken as local.
bool onThisMachine(xcb_connection_t* c, xcb_window_t window)
{
    const std::string machine = textProperty(c, window, XCB_ATOM_WM_CLIENT_MACHINE);
    if (machine.empty())
        return true;
    // Zero-filled and one byte longer than the size passed, so the name is terminated even when it
    // is cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return true;
    const std::string local = host;
    // One side may give the short name and the other the full one: "box" matches "box.lan" either
    // way round. The added dot keeps "box" from matching "box2".
    return machine == local || machine.starts_with(local + ".") || local.starts_with(machine + ".");
}

// Null without a GUI application or on a platform other than X11; the callers then report no
// window or failure. The connection stays Qt's and must not be closed.
xcb_connection_t* qtConnection()
{
#if QT_CONFIG(xcb)
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>())
            return x11->connection();
#endif
    return nullptr;
}

} // namespace

DesktopWindow findProcessWindow(xcb_connection_t* c, pid_t pid, bool titled)
{
    if (!c || pid <= 0 || xcb_connection_has_error(c))
        return 0;
    const DesktopAtoms atoms = internAtoms(c);
    if (atoms.pid == XCB_ATOM_NONE)
        return 0;
    // Screens are searched in the server's order, and the first one with a match decides.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem; xcb_screen_next(&roots)) {
        const std::vector<xcb_window_t> windows = topLevels(c, roots.data->root, atoms);
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(windows.size());
        for (xcb_window_t window : windows)
            cookies.push_back(xcb_get_property(c, 0, window, atoms.pid, XCB_ATOM_CARDINAL, 0, 1));
        DesktopWindow found = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto reply = xcbOwn(xcb_get_property_reply(c, cookies[i], nullptr));
            // The loop runs on after a match so that every reply is still collected and freed;
            // only the checks are skipped. A valid process id is exactly one 32-bit value.
            if (found || !reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
                continue;
            if (*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) != std::uint32_t(pid))
                continue;
            // Comes after the process id check because it costs a round trip of its own.
            if (!onThisMachine(c, windows[i]))
                continue;
            // Either the newer or the older title property is enough.
            if (titled && !hasTitleText(c, windows[i], atoms.name) && !hasTitleText(c, windows[i], XCB_ATOM_WM_NAME))
                continue;
            found = windows[i];
        }
        if (found)
            return found;
    }
    return 0;
}

bool raiseDesktopWindow(xcb_connection_t* c, DesktopWindow window)
{
    if (!c || !window || xcb_connection_has_error(c))
        return false;
    // Serves twice: no reply means the window is gone, and the reply names the root of its screen,
    // needed below.
    auto geometry = xcbOwn(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return false;
    const DesktopAtoms atoms = internAtoms(c);
    const std::vector<std::uint32_t> supported = longs(c, geometry->root, atoms.supported, XCB_ATOM_ATOM);
    xcb_void_cookie_t cookie;
    if (atoms.restack != XCB_ATOM_NONE && std::ranges::count(supported, atoms.restack) > 0) {
        // The manager stacks its frames: ask it, as a pager would (source 2),
        // to put the window above every other (no sibling).
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms.restack;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_NONE;
        message.data.data32[2] = XCB_STACK_MODE_ABOVE;
        // Sent to the root with the two substructure masks, because that is where a window manager
        // listens for such requests.
        cookie = xcb_send_event_checked(c, 0, geometry->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    } else {
        // No manager, or one that takes a configure request instead.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        cookie = xcb_configure_window_checked(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    // Waits for the server's verdict. True means the request raised no error; a manager may still
    // decide on the stacking itself.
    auto error = xcbOwn(xcb_request_check(c, cookie));
    return !error;
}

DesktopWindow findProcessWindow(pid_t pid, bool titled)
{
    return findProcessWindow(qtConnection(), pid, titled);
}

bool raiseDesktopWindow(DesktopWindow window)
{
    return raiseDesktopWindow(qtConnection(), window);
}

} // namespace compat::ui

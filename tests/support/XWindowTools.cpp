/*
 * Asks the X server about windows and pixels over a connection of its own, and counts X errors
 * through a handler installed for the whole process. Each operation fetches that shared connection
 * and gives up quietly if there is none. XSync before a read or after a change makes the server
 * process this connection's requests first; it does not flush the requests of other connections.
 * The watched window ids and the error count are file-level state, so a second XErrorWatch resets
 * what the first one gathered.
 */
#include "tests/support/XWindowTools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>

namespace Zo::Testing
{
namespace
{
    // Opened on the first call and kept for the life of the process. A failed open is kept too:
    // later calls return null without trying again.
    Display* ownDisplay()
    {
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }

    std::mutex watchedMutex;
    // Guarded by watchedMutex. The error count is atomic instead, because count() reads it without
    // the lock.
    std::set<unsigned long> watched;
    std::atomic<int> errors { 0 };

    // Xlib ignores the returned value. While this is installed, errors about other windows are
    // dropped uncounted instead of reaching Xlib's default handler, which would end the process.
    int countError (Display*, XErrorEvent* event)
    {
        const std::lock_guard<std::mutex> lock (watchedMutex);
        if (watched.count (event->resourceid) != 0)
            ++errors;
        return 0;
    }

    // The caller holds watchedMutex. The window goes into the set before its children are queried,
    // so it is watched even when the query fails.
    void collect (Display* display, Window window)
    {
        watched.insert (window);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
            collect (display, children[i]);
        if (children != nullptr)
            XFree (children);
    }
} // namespace

std::vector<uint32_t> captureScreen (int x, int y, int width, int height)
{
    auto* display = ownDisplay();
    if (display == nullptr || width <= 0 || height <= 0)
        return {};
    XSync (display, False);
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels;
    pixels.reserve ((size_t) width * (size_t) height);
    // Pixel (column, row) lands at row * width + column. The mask drops whatever lies above the 24
    // colour bits: 0xff102030 becomes 0x102030.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back ((uint32_t) XGetPixel (image, column, row) & 0xffffffu);
    XDestroyImage (image);
    return pixels;
}

namespace
{
    // The top-level window holding `window`: the child of the root it lies in.
    Window topLevelOf (Display* display, Window window)
    {
        // Climbs from parent to parent until the parent is the root. Under a window manager that
        // reparents, the result is its frame, not the program's own window. If a query fails, the
        // last window reached is returned.
        Window top = window, root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        while (XQueryTree (display, top, &root, &parent, &children, &count) != 0)
        {
            if (children != nullptr)
                XFree (children);
            children = nullptr;
            if (parent == root || parent == 0)
                break;
            top = parent;
        }
        return top;
    }
} // namespace

void raiseTopLevel (void* window)
{
    auto* display = ownDisplay();
    if (display == nullptr || window == nullptr)
        return;
    XRaiseWindow (display, topLevelOf (display, (Window) window));
    XSync (display, False);
}

bool isAreaCoveredFromAbove (void* window, int x, int y, int width, int height)
{
    auto* display = ownDisplay();
    if (display == nullptr || window == nullptr)
        return false;
    XSync (display, False);
    const auto top = topLevelOf (display, (Window) window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return false;
    // XQueryTree lists siblings from bottom to top, so only those after our own top-level can
    // cover it.
    bool above = false, covered = false;
    for (unsigned int i = 0; i < count && ! covered; ++i) // bottom to top
    {
        if (children[i] == top)
        {
            above = true;
            continue;
        }
        XWindowAttributes attributes {};
        if (above && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
        {
            const int border = attributes.border_width;
            // Strict comparisons: windows that only touch the area do not count. Without a border,
            // a window from 100 to 150 does not cover an area that starts at 150.
            covered = attributes.x - border < x + width && x < attributes.x + attributes.width + border
                      && attributes.y - border < y + height && y < attributes.y + attributes.height + border;
        }
    }
    if (children != nullptr)
        XFree (children);
    return covered;
}

void setWindowMapped (void* window, bool mapped)
{
    auto* display = ownDisplay();
    if (display == nullptr)
        return;
    if (mapped)
        XMapWindow (display, (Window) window);
    else
        XUnmapWindow (display, (Window) window);
    XSync (display, False);
}

XErrorWatch::XErrorWatch (void* window)
{
    {
        const std::lock_guard<std::mutex> lock (watchedMutex);
        watched.clear();
        if (auto* display = ownDisplay())
            collect (display, (Window) window);
        errors = 0;
    }
    // Installed after the set is filled and the count zeroed. The old handler is kept as a void
    // pointer because the header does not include Xlib.
    previousHandler = reinterpret_cast<void*> (XSetErrorHandler (countError));
}

XErrorWatch::~XErrorWatch()
{
    // Puts back the handler found at construction, so nested watches must end in reverse order.
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previousHandler));
    const std::lock_guard<std::mutex> lock (watchedMutex);
    watched.clear();
}

// X errors arrive asynchronously: one caused by a request still under way is not in the count
// until its connection has been synced.
int XErrorWatch::count() const
{
    return errors.load();
}

} // namespace Zo::Testing

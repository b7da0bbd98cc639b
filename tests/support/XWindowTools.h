#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace Zo::Testing
{

/** Maps or unmaps a window through a connection of the test's own, as a
    host hides or shows its window around a plug-in's without telling it. */
void setWindowMapped (void* window, bool mapped);

/** What the X server shows in an area of the screen, 0xRRGGBB row by row,
    read through a connection of the test's own; empty when it cannot. */
std::vector<uint32_t> captureScreen (int x, int y, int width, int height);

/** Whether a window of another top-level than the one holding `window`
    lies over the screen area, stacked above it: a test of another process
    on the same X server, whose window would show in a capture. */
bool isAreaCoveredFromAbove (void* window, int x, int y, int width, int height);

/** Raises the top-level window holding `window` above every other, through
    a connection of the test's own. */
void raiseTopLevel (void* window);

/** Counts the X errors, of any connection of the process, about a window
    or one of the windows inside it (taken when the watch starts), while
    the watch lives. */
class XErrorWatch
{
public:
    explicit XErrorWatch (void* window);
    ~XErrorWatch();
    XErrorWatch (const XErrorWatch&) = delete;
    XErrorWatch& operator= (const XErrorWatch&) = delete;

    int count() const;

private:
    void* previousHandler = nullptr;
};

} // namespace Zo::Testing

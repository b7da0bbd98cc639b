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

// The one rectangle of the tests: a position and a size, as X gives a
// window's geometry and as the behaviour table writes its windows.
#ifndef ZEPHINE32_TESTS_SUPPORT_BOX_H
#define ZEPHINE32_TESTS_SUPPORT_BOX_H

namespace support {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

}  // namespace support

#endif  // ZEPHINE32_TESTS_SUPPORT_BOX_H

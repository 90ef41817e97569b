/*
 * Prints that no desktop backend is built and returns 2.
 */
#include <cstdio>

int main() {
    std::fputs("zephine32: no desktop backend is built yet; only the simulated desktop exists.\n",
               stderr);
    return 2;
}

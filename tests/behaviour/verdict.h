// How both runners turn a row's faults into a test result, so that a row
// marked as expected to differ is reported the same way everywhere.
#ifndef ZEPHINE32_TESTS_BEHAVIOUR_VERDICT_H
#define ZEPHINE32_TESTS_BEHAVIOUR_VERDICT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bt {

// `why` is the reason a row is expected to fail, or null. A marked row that
// fails is skipped with its faults shown; one that passes fails, so that
// the mark is cleared once the difference is gone.
inline void Judge(const std::vector<std::string>& faults, const char* why) {
    std::string all;
    for (const std::string& f : faults) all += "\n    " + f;
    if (why == nullptr) {
        if (!faults.empty()) ADD_FAILURE() << "the row does not hold:" << all;
        return;
    }
    if (faults.empty()) {
        ADD_FAILURE() << "the row holds now, though it is marked to differ (" << why
                      << "): clear the mark";
        return;
    }
    GTEST_SKIP() << "expected to differ: " << why << all;
}

}  // namespace bt

#endif  // ZEPHINE32_TESTS_BEHAVIOUR_VERDICT_H

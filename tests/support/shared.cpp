// The session the tests of one process hand on from one to the next.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/session.h"

namespace xt {

namespace {

std::unique_ptr<Session>& SharedSlot() {
    // The table outlives the session, which points into it.
    Managers();
    static std::unique_ptr<Session> shared;
    return shared;
}

}  // namespace

Session& Shared(const std::string& wm, const std::function<std::unique_ptr<Session>()>& make) {
    std::unique_ptr<Session>& shared = SharedSlot();
    // A test that failed may have left what fails the next: it is not
    // handed on.
    static int failedBefore = 0;
    int failed = testing::UnitTest::GetInstance()->failed_test_count();
    if (shared && (failed != failedBefore || shared->wm() != wm || !shared->Tidy())) shared.reset();
    failedBefore = failed;
    if (!shared) shared = make ? make() : std::make_unique<Session>(wm);
    return *shared;
}

void DropShared() {
    SharedSlot().reset();
}

}  // namespace xt

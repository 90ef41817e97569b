// Which X errors the backend absorbs as a window's going or changing
// explains, and how it reports the others.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xproto.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/xerrors.h"

namespace {

TEST(XErrors, OnlyWhatAVanishedOrChangingWindowExplainsIsExpected) {
    struct Row {
        const char* what;
        int error, request;
        bool expected;
    };
    const Row rows[] = {
        {"a property read of a window gone", BadWindow, X_GetProperty, true},
        {"a selection on a window gone", BadWindow, X_ChangeWindowAttributes, true},
        {"the geometry of a window gone", BadDrawable, X_GetGeometry, true},
        {"drawing into a window gone", BadDrawable, X_PutImage, true},
        {"focus to a window no longer viewable", BadMatch, X_SetInputFocus, true},
        {"a restack against a sibling that moved", BadMatch, X_ConfigureWindow, true},
        {"an image of a window off screen", BadMatch, X_GetImage, true},
        {"a mismatched property write", BadMatch, X_ChangeProperty, false},
        {"a value out of range", BadValue, X_ConfigureWindow, false},
        {"an unknown atom", BadAtom, X_GetProperty, false},
        {"a freed graphics context", BadGC, X_PutImage, false},
        {"no memory in the server", BadAlloc, X_CreatePixmap, false},
        {"a request the server refuses", BadAccess, X_ChangeWindowAttributes, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(zp::x11::ExpectedXError(r.error, r.request), r.expected) << r.what;
}

TEST(XErrors, TheUnexpectedAreReportedOnceForEachKind) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    using zp::x11::XErrorReport;
    for (int i = 0; i < 3; ++i) {
        zp::x11::ReportXError(nullptr, XErrorReport{BadWindow, X_GetProperty, 0}, "zp", out);
        zp::x11::ReportXError(nullptr, XErrorReport{BadValue, X_ConfigureWindow, 0}, "zp", out);
        zp::x11::ReportXError(nullptr, XErrorReport{BadValue, X_ChangeProperty, 0}, "zp", out);
    }
    std::fclose(out);
    std::string said(text, size);
    std::free(text);
    EXPECT_EQ(said,
              "zp: unexpected X error 2 () from request 12.0; carrying on.\n"
              "zp: unexpected X error 2 () from request 18.0; carrying on.\n");
}

}  // namespace

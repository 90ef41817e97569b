// The tick allocates nothing: every allocation made while PollTick runs is
// counted, across a thousand ticks that take every road of the engine.
//
// This binary replaces the global allocation functions (and, outside the
// sanitizer builds, which own malloc themselves, malloc and its kin), so it
// is kept apart from the other engine tests.
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <new>

#include "engine_fixture.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

bool counting = false;
bool inNote = false;
long allocations = 0;
void* firstFrames[32];
int firstDepth = 0;

void NoteAllocation() {
    if (!counting || inNote) return;
    inNote = true;
    if (allocations++ == 0) firstDepth = backtrace(firstFrames, 32);
    inNote = false;
}

void* Allocate(size_t n) {
    NoteAllocation();
    void* p = __libc_malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t n) {
    return Allocate(n);
}
void* operator new[](size_t n) {
    return Allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    NoteAllocation();
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    NoteAllocation();
    return __libc_malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    __libc_free(p);
}

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* malloc(size_t n) {
    NoteAllocation();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
    NoteAllocation();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
    NoteAllocation();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    __libc_free(p);
}
#endif

namespace {

// A frame with an MDI document, a second window beside it, a minimised one,
// the taskbar with its Start button and a menu: every setting that makes the
// tick do something is on.
class AllocTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Add({0, 0, 1024, 740}, "desktop");
        Add({0, 400, 200, 600}, "", "#32768", WS_VISIBLE | WS_POPUP);
        icon = Add({850, 100, 1000, 300}, "icon");
        b = Add({500, 100, 800, 400}, "B");
        a = Add({100, 100, 400, 400}, "A", "MdiFrame");
        HWND client = AddChild(a, {110, 130, 390, 390}, "MDIClient");
        HWND doc = AddChild(client, {120, 140, 380, 380}, "MdiDoc");
        AddChild(doc, {130, 170, 370, 250}, "Edit", 1);
        AddChild(doc, {130, 260, 370, 370}, "Button", 2);
        Desk().SetForeground(a);
        cfg.waveflag = 1;
        std::strcpy(cfg.wave, "/tmp/none.wav");
        cfg.beep = 1;
        cfg.MDIActivate = 1;
        cfg.startbuttonflag = 1;
        cfg.programmenuflag = 1;
        cfg.IconMode = 4;
        cfg.MouseRun = 1;
        cfg.EsSize = 10;
        SetPatterns({"zzz", "", "yyy"}, 3);
    }

    // One round of the engine's roads, a tick each: a focus change, the
    // margin, an MDI child, the Start button, a minimised window, a delayed
    // activation armed and run out, and the pointer at rest.
    void Round(int i, bool count) {
        const POINT path[] = {{600, 200}, {200, 200}, {405, 150}, {200, i % 2 ? 210 : 300},
                              {30, 750},  {900, 200}, {200, 210}, {600, 210},
                              {600, 210}, {600, 210}, {600, 210}};
        cfg.chienflag = 0;
        Desk().Minimize(icon, true);
        for (size_t k = 0; k < sizeof path / sizeof path[0]; k++) {
            if (k == 6) {
                cfg.chienflag = 1;
                cfg.chientime = 800;
            }
            Desk().SetCursor(path[k].x, path[k].y);
            counting = count;
            Tick();
            counting = false;
            for (const sim::Event& e : Desk().Log()) seen[e.kind]++;
            Desk().ClearLog();  // keeps its storage, so logging needs none
        }
    }

    HWND a = nullptr, b = nullptr, icon = nullptr;
    std::map<sim::Event::Kind, long> seen;
};

TEST_F(AllocTest, AThousandTicksAllocateNothing) {
    backtrace(firstFrames, 1);                     // loads the unwinder before anything is counted
    for (int i = 0; i < 20; i++) Round(i, false);  // the platform's caches fill
    seen.clear();
    int ticks = 0;
    for (int i = 0; ticks < 1000; i++) {
        Round(i, true);
        ticks += 11;
    }
    if (allocations != 0) {
        fprintf(stderr, "first allocation inside the tick:\n");
        backtrace_symbols_fd(firstFrames, firstDepth, STDERR_FILENO);
    }
    EXPECT_EQ(allocations, 0);
    // Every road was taken: focus changes with their sounds, the MDI child,
    // the Start button with its glide, the minimised window restored.
    for (sim::Event::Kind kind :
         {sim::Event::Foreground, sim::Event::Mci, sim::Event::Beep, sim::Event::Posted,
          sim::Event::Sent, sim::Event::CursorSet, sim::Event::Show}) {
        EXPECT_GE(seen[kind], 90) << "event kind " << kind;
    }
}

// The counter itself must see allocations, or the test above proves nothing.
TEST_F(AllocTest, TheCounterSeesAnAllocation) {
    allocations = 0;
    counting = true;
    std::string* s = new std::string(100, 'x');
    counting = false;
    delete s;
    EXPECT_GE(allocations, 1);
    allocations = 0;
}

}  // namespace

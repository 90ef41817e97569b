// Low-level mouse hooks: the program hears of the user's pointer moves
// between its timer's ticks.
#include <algorithm>

#include "platform/core/internal.h"

using namespace zp;

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
    (void)hmod;
    Core& c = core();
    if (idHook != WH_MOUSE_LL || lpfn == nullptr || dwThreadId != 0 || !c.HasBackend())
        return nullptr;
    auto h = MakeHandle<HHOOK>(c.NextHandleValue());
    c.mouseHooks.insert(c.mouseHooks.begin(), Core::MouseHook{h, lpfn});
    if (c.mouseHooks.size() == 1) c.backend().WatchPointer(true);
    return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    Core& c = core();
    size_t before = c.mouseHooks.size();
    std::erase_if(c.mouseHooks, [&](const Core::MouseHook& k) { return k.handle == hhk; });
    if (c.mouseHooks.size() == before) return FALSE;
    if (c.mouseHooks.empty()) {
        c.movePending = false;
        if (c.HasBackend()) c.backend().WatchPointer(false);
    }
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    // Looked up afresh: the hook that calls on may have removed itself, or
    // others, meanwhile; a stale handle ends the chain.
    auto& hooks = core().mouseHooks;
    auto it = std::find_if(hooks.begin(), hooks.end(),
                           [&](const Core::MouseHook& k) { return k.handle == hhk; });
    if (it == hooks.end() || ++it == hooks.end()) return 0;
    return it->proc(nCode, wParam, lParam);
}

namespace zp::input {

void PointerMoved(POINT p, DWORD time) {
    Core& c = core();
    if (c.mouseHooks.empty()) return;
    c.pendingMove = MSLLHOOKSTRUCT{p, 0, 0, time, 0};
    c.movePending = true;
}

void RunMouseHooks() {
    Core& c = core();
    if (!c.movePending || c.mouseHooks.empty()) return;
    // Taken before the call, so that a hook which runs a message loop of
    // its own is not told of the same move again.
    MSLLHOOKSTRUCT move = c.pendingMove;
    c.movePending = false;
    c.mouseHooks.front().proc(HC_ACTION, WM_MOUSEMOVE, LPARAM(&move));
}

}  // namespace zp::input

// The message queue, timers, input state, the tray and the beep.
#include <algorithm>
#include <cstring>

#include "platform/core/internal.h"

using namespace zp;

namespace {

// Climbs from h through its parent links, so a filter lets through the window itself and
// everything below it. A null filter matches all. With a filter set, a null or stale h matches
// nothing, since the walk never starts.
bool MatchesFilter(HWND filter, HWND h) {
    if (!filter) return true;
    for (Window* w = core().Find(h); w; w = core().Find(w->parent))
        if (w->handle == filter) return true;
    return false;
}

// WM_PAINT for the first window that needs it, as Windows produces it only
// when nothing is posted.
bool TakePaint(MSG* out, HWND filter, bool remove) {
    Core& c = core();
    auto& q = c.paintQueue;
    for (size_t i = 0; i < q.size(); ++i) {
        Window* w = c.Find(q[i]);
        if (!w || !w->needsPaint) {
            // A window that has gone, or no longer needs painting, leaves its entry behind; it is
            // dropped here. Stepping i back keeps the next entry from being skipped. At i = 0 the
            // unsigned value wraps, and the loop's ++i brings it back to 0.
            q.erase(q.begin() + long(i));
            --i;
            continue;
        }
        if (!MatchesFilter(filter, w->handle)) continue;
        *out = MSG{w->handle, WM_PAINT, 0, 0, DWORD(c.clock().Now()), {}};
        // Only the queue entry goes; needsPaint is not touched here. A peek without removal finds
        // the same window again.
        if (remove) q.erase(q.begin() + long(i));
        return true;
    }
    return false;
}

// Picks the timer that has been due longest; on a tie the one earlier in the list wins. At now =
// 1000, with timers due at 970 and 990, the first is taken, and with an interval of 50 it is next
// due at 1050.
bool TakeTimer(MSG* out, HWND filter, bool remove) {
    Core& c = core();
    uint64_t now = c.clock().Now();
    Core::Timer* best = nullptr;
    for (Core::Timer& t : c.timers)
        if (t.due <= now && MatchesFilter(filter, t.hwnd) && (!best || t.due < best->due))
            best = &t;
    if (!best) return false;
    *out = MSG{best->hwnd, WM_TIMER, best->id, LPARAM(best->proc), DWORD(now), {}};
    // One WM_TIMER however many intervals passed, and the next one interval
    // from now, as Windows coalesces timer messages.
    if (remove) best->due = now + best->interval;
    return true;
}

// The order of the steps is the priority: posted messages, then WM_QUIT, then WM_PAINT, then
// WM_TIMER. The last three are made up on the spot from flags and lists, so they need their own
// range checks. lo and hi both 0 mean no range.
bool Take(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    Core& c = core();
    // As Windows calls a low-level hook: inside the thread's next look at
    // its queue, before anything posted.
    input::RunMouseHooks();
    if (c.TakeMessage(out, filter, lo, hi, remove)) return true;
    bool all = !lo && !hi;
    // The window filter is not consulted for WM_QUIT, so a loop that reads for one window still
    // ends.
    if (c.quitPosted && (all || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(c.quitCode), 0, DWORD(c.clock().Now()), {}};
        if (remove) c.quitPosted = false;
        return true;
    }
    if ((all || (WM_PAINT >= lo && WM_PAINT <= hi)) && TakePaint(out, filter, remove)) return true;
    if ((all || (WM_TIMER >= lo && WM_TIMER <= hi)) && TakeTimer(out, filter, remove)) return true;
    return false;
}

}  // namespace

BOOL WINAPI GetMessageA(LPMSG msg, HWND filter, UINT lo, UINT hi) {
    Core& c = core();
    if (!msg || !c.HasBackend()) return -1;
    if (filter && !c.Find(filter)) return -1;
    // Wait may return early, or for something the filter or range excludes, so each return leads
    // to a fresh look.
    for (;;) {
        if (Take(msg, filter, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        c.clock().Wait(c.NextTimerDue());
        // Wait delivers events into the core, and the filter window may be gone afterwards.
        // Without this check the loop could go on waiting for a window that no longer exists.
        if (filter && !c.Find(filter)) return -1;
    }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND filter, UINT lo, UINT hi, UINT remove) {
    Core& c = core();
    if (!msg || !c.HasBackend()) return FALSE;
    return Take(msg, filter, lo, hi, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage(void) {
    Core& c = core();
    if (!c.HasBackend()) return FALSE;
    MSG m;
    // Looks without removing, so whatever is found stays for the next GetMessageA or PeekMessageA.
    if (!Take(&m, nullptr, 0, 0, false)) c.clock().Wait(c.NextTimerDue());
    return TRUE;
}

// Turns a key press into a character message posted to the queue, to be fetched by a later call.
// TRUE means that a character was posted.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    bool sys = msg->message == WM_SYSKEYDOWN;
    if (msg->message != WM_KEYDOWN && !sys) return FALSE;
    int vk = int(msg->wParam);
    int ch = 0;
    switch (vk) {
        case VK_SPACE:
            ch = ' ';
            break;
        case VK_RETURN:
            ch = '\r';
            break;
        case VK_ESCAPE:
            ch = 0x1B;
            break;
        case VK_BACK:
            ch = 0x08;
            break;
        case VK_TAB:
            ch = '\t';
            break;
        default:
            if (vk >= '0' && vk <= '9') ch = vk;
            // A negative state means Shift is down. Letter key codes equal the capitals: for 'A',
            // 65 stays 65 with Shift and becomes 65 - 65 + 97 = 97, 'a', without.
            if (vk >= 'A' && vk <= 'Z') ch = (GetKeyState(VK_SHIFT) < 0) ? vk : vk - 'A' + 'a';
            break;
    }
    if (!ch) return FALSE;
    // The character keeps the key message's window, lParam, time and position.
    core().Post(MSG{msg->hwnd, UINT(sys ? WM_SYSCHAR : WM_CHAR), WPARAM(ch), msg->lParam, msg->time,
                    msg->pt});
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a procedure calls it, whether or not it has a window.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Window, id and procedure must all match, so a timer killed or given another procedure
        // since the message was taken is not called.
        bool live =
            std::any_of(core().timers.begin(), core().timers.end(), [&](const Core::Timer& t) {
                return t.hwnd == msg->hwnd && t.id == msg->wParam && LPARAM(t.proc) == msg->lParam;
            });
        // Only a timer that still stands: a posted lParam is not trusted as code.
        if (live)
            reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam),
                                                     GetTickCount());
        return 0;
    }
    Window* w = core().Find(msg->hwnd);
    if (!w || !w->own) return 0;
    if (msg->message == WM_PAINT && w->TopLevel()) PaintNonClient(*w);
    // Looked up afresh after the frame was painted, not carried over from before.
    w = core().Find(msg->hwnd);
    if (!w || !w->proc) return 0;
    LRESULT r = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // The window procedure may have destroyed its window, so from here on only the message's own
    // values are used, not w. Timers with a procedure returned earlier and are not reported.
    if (msg->message == WM_TIMER && core().timerHandled)
        core().timerHandled(msg->hwnd, msg->wParam);
    return r;
}

BOOL WINAPI PostMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Core& c = core();
    if (!c.HasBackend()) return FALSE;
    // With no window the message goes to the queue under a null handle, which only an unfiltered
    // read matches.
    if (!h) {
        c.Post(MSG{nullptr, m, wp, lp, DWORD(c.clock().Now()), {}});
        return TRUE;
    }
    Window* w = c.Find(h);
    if (!w) return FALSE;
    if (!w->own) return c.windowSystem().PostForeign(*w, m, wp, lp) ? TRUE : FALSE;
    c.Post(MSG{h, m, wp, lp, DWORD(c.clock().Now()), c.inputSource().CursorPos()});
    return TRUE;
}

// Calls the window procedure directly, past the queue, so it runs nested inside the caller and may
// overtake messages already posted.
LRESULT WINAPI SendMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Core& c = core();
    Window* w = c.Find(h);
    if (!w) return 0;
    if (!w->own) return c.windowSystem().SendForeign(*w, m, wp, lp);
    return w->proc ? w->proc(h, m, wp, lp) : 0;
}

// Sets a flag instead of queueing, so messages already posted are still delivered first. A second
// call before WM_QUIT is taken only replaces the code.
void WINAPI PostQuitMessage(int code) {
    core().quitPosted = true;
    core().quitCode = code;
}

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Core& c = core();
    if (!c.HasBackend()) return 0;
    if (h && !c.Find(h)) return 0;
    // Without a window the caller's id is ignored and a new one is drawn; the caller must keep the
    // returned value for KillTimer.
    if (!h) id = c.NextHandleValue();
    // An elapse of 0 becomes 10 ms, so a timer is never due again the moment it has been taken.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    auto it = std::find_if(c.timers.begin(), c.timers.end(),
                           [&](const Core::Timer& t) { return t.hwnd == h && t.id == id; });
    uint64_t due = c.clock().Now() + elapse;
    // Setting a window's existing id again replaces its interval and procedure and restarts the
    // count from now.
    if (it != c.timers.end()) {
        it->interval = elapse;
        it->due = due;
        it->proc = proc;
    } else {
        c.timers.push_back(Core::Timer{h, id, elapse, due, proc});
    }
    // 0 would mean failure, so a window's timer with id 0 reports 1. Its record keeps 0, the id
    // that WM_TIMER carries and KillTimer matches.
    return id ? id : 1;
}

// Take builds WM_TIMER from this list on demand, so once the record is gone no further one is
// produced for it.
BOOL WINAPI KillTimer(HWND h, UINT_PTR id) {
    Core& c = core();
    size_t before = c.timers.size();
    std::erase_if(c.timers, [&](const Core::Timer& t) { return t.hwnd == h && t.id == id; });
    return c.timers.size() != before ? TRUE : FALSE;
}

BOOL WINAPI GetCursorPos(LPPOINT p) {
    if (!p || !core().HasBackend()) return FALSE;
    *p = core().inputSource().CursorPos();
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    if (!core().HasBackend()) return FALSE;
    return core().inputSource().SetCursorPos(x, y) ? TRUE : FALSE;
}

SHORT WINAPI GetKeyState(int vk) {
    // The state as of the last message taken, so TranslateMessage sees Shift as it stood for that
    // key, not as it is by now.
    return core().HasBackend() ? core().inputSource().KeyState(vk, false) : 0;
}

SHORT WINAPI GetAsyncKeyState(int vk) {
    return core().HasBackend() ? core().inputSource().KeyState(vk, true) : 0;
}

BOOL WINAPI MessageBeep(UINT type) {
    if (!core().HasBackend()) return FALSE;
    core().soundOutput().Beep(type);
    return TRUE;
}

BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    Core& c = core();
    if (!data || !c.HasBackend() || data->cbSize < NOTIFYICONDATAA_V1_SIZE) return FALSE;
    // Records are found by window and identifier alone, so an icon can be
    // deleted after its window has gone, as the program does at exit.
    Window* w = c.Find(data->hWnd);
    if (message == NIM_ADD && (!w || !w->own)) return FALSE;
    auto it = std::find_if(c.trayIcons.begin(), c.trayIcons.end(), [&](const Core::TrayIcon& t) {
        return t.hwnd == data->hWnd && t.id == data->uID;
    });
    NOTIFYICONDATAA copy = *data;
    // The caller's tip may fill the whole array; the copy is terminated before anything reads it
    // as a string.
    copy.szTip[sizeof copy.szTip - 1] = '\0';
    switch (message) {
        case NIM_ADD:
            if (it != c.trayIcons.end()) return FALSE;
            // The record is added only once the host has accepted the icon, so a refused add can
            // be tried again.
            if (!c.trayHost().Tray(message, copy)) return FALSE;
            c.trayIcons.push_back(Core::TrayIcon{data->hWnd, data->uID, copy});
            return TRUE;
        case NIM_MODIFY: {
            if (it == c.trayIcons.end()) return FALSE;
            NOTIFYICONDATAA& rec = it->data;
            if (copy.uFlags & NIF_MESSAGE) rec.uCallbackMessage = copy.uCallbackMessage;
            if (copy.uFlags & NIF_ICON) rec.hIcon = copy.hIcon;
            if (copy.uFlags & NIF_TIP) std::memcpy(rec.szTip, copy.szTip, sizeof rec.szTip);
            // Only the flagged fields are overwritten, and the flags add up: an icon added with
            // NIF_MESSAGE | NIF_ICON (3) and modified with NIF_TIP (4) ends with 7. The host gets
            // this merged record, not just the change.
            rec.uFlags |= copy.uFlags;
            return c.trayHost().Tray(message, rec) ? TRUE : FALSE;
        }
        case NIM_DELETE: {
            if (it == c.trayIcons.end()) return FALSE;
            // Copied out first, because the erase invalidates `it` and the host still needs the
            // data. The record goes whatever the host answers.
            NOTIFYICONDATAA rec = it->data;
            c.trayIcons.erase(it);
            return c.trayHost().Tray(message, rec) ? TRUE : FALSE;
        }
        default:
            return FALSE;
    }
}

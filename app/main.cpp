// Start-up, the main window and its message loop.
#include <cstring>

#include "app/app.h"
#include "app/appstate.h"
#include "app/control.h"
#include "dialogs/dialogs.h"
#include "engine/engine.h"
#include "res/resource.h"
#include "settings/cfg.h"
#include "settings/settings.h"

// Brings up one hidden or visible window that owns the poll timer, the arrival hook and the tray
// icon, then serves them until WM_QUIT. StartUp fills the globals below, which the other modules
// read. MainWndProc then passes timer ticks to the engine and control messages to the run-state
// handlers. Whether a taskbar was found at start decides between tray mode and a plain window for
// the whole run. Closing goes through WM_DESTROY, which stops the timer and hook before ending the
// loop.
HINSTANCE hInstance;
HWND hwndMain;
HWND hwndTaskbar;
LONG trayPresent;
// Kept after NIM_ADD because SetRunIcon changes hIcon here and sends the same structure with
// NIM_MODIFY, and WinMain uses it again for NIM_DELETE.
NOTIFYICONDATAA trayData;
HICON hIconActive;
HICON hIconPaused;
HICON hIconCurrent;
LONG screenW;
LONG screenH;

static const char kMainClass[] = ZEPHINE_CLASS;
static const char kAboutItem[] = "&ABOUT Zephine32";
static const char kTrayTip[] = "ZEPHINE32";

static void RegisterMainClass(void) {
    WNDCLASSA wc;
    hIconActive = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_ACTIVE));
    hIconPaused = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_PAUSED));
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = hIconActive;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = kMainClass;
    RegisterClassA(&wc);
}

// Needs hwndMain and hIconActive to be set already. With the V1 structure size, the callback's
// lParam is the plain mouse message, which is what OnTrayIcon compares.
static void AddTrayIcon(void) {
    trayData.cbSize = NOTIFYICONDATAA_V1_SIZE;
    trayData.hWnd = hwndMain;
    trayData.uID = 0;
    trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayData.uCallbackMessage = CM_TRAYICON;
    trayData.hIcon = hIconActive;
    strcpy(trayData.szTip, kTrayTip);
    Shell_NotifyIconA(NIM_ADD, &trayData);
}

// Everything WinMain does before its message loop.
void StartUp(HINSTANCE hInst, HINSTANCE hPrevInstance, int nCmdShow) {
    DWORD style;
    HMENU sysMenu;

    hInstance = hInst;
    hwndTaskbar = FindWindowA("Shell_TrayWnd", NULL);
    trayPresent = hwndTaskbar != NULL ? 1 : 0;

    // Win32 passes NULL here, so each process registers the class for itself.
    if (hPrevInstance == NULL) RegisterMainClass();

    style = WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX;
    if (!trayPresent) style |= WS_VISIBLE;
    hwndMain = CreateWindowExA(0, kMainClass, kMainClass, style, CW_USEDEFAULT, CW_USEDEFAULT, 200,
                               GetSystemMetrics(SM_CYCAPTION) + 100, NULL, NULL, hInstance, NULL);

    sysMenu = GetSystemMenu(hwndMain, FALSE);
    AppendMenuA(sysMenu, MF_SEPARATOR, IDM_SEP, "");
    AppendMenuA(sysMenu, MF_STRING, IDM_ABOUT, kAboutItem);

    // Settings come first: OpenWave reads the wave fields, and SetTimer below takes its interval
    // from cfg.timer. OpenWave also hands hwndMain to MCI, so the window must exist by now.
    LoadCfg();
    OpenWave();

    // Run state, icon and screen size are set before the timer and hook start, so that the first
    // tick finds them ready.
    setupOpen = 0;
    hIconCurrent = hIconActive;
    StartRunState();
    screenW = GetSystemMetrics(SM_CXSCREEN);
    screenH = GetSystemMetrics(SM_CYSCREEN);

    SetTimer(hwndMain, POLL_TIMER, (UINT)cfg.timer, NULL);
    StartArrivalHook();

    if (trayPresent) {
        // The window stays hidden in tray mode; nCmdShow does not apply.
        AddTrayIcon();
    } else {
        ShowWindow(hwndMain, nCmdShow);
        UpdateWindow(hwndMain);
    }
}

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    MSG msg;
    BOOL got;

    (void)lpCmdLine;
    StartUp(hInst, hPrevInstance, nCmdShow);

    // Only WM_QUIT ends the loop; an error result (-1) does not.
    msg.wParam = 0;
    while ((got = GetMessageA(&msg, NULL, 0, 0)) != 0) {
        if (got == -1) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // The loop has ended and the window is gone, but the shell still finds the icon by the hWnd
    // and uID held in trayData.
    if (trayPresent) Shell_NotifyIconA(NIM_DELETE, &trayData);
    return (int)msg.wParam;
}

// The banner: the bitmap loaded afresh for every paint, nothing cached.
static void PaintBanner(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc;
    HDC mem;
    HBITMAP banner;
    HGDIOBJ old;

    hdc = BeginPaint(hwnd, &ps);
    mem = CreateCompatibleDC(hdc);
    banner = LoadBitmapA(hInstance, MAKEINTRESOURCEA(IDB_BANNER));
    old = SelectObject(mem, banner);
    BitBlt(hdc, 0, 0, 199, 99, mem, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(banner);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

static void DrawMinimizedIcon(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    DrawIcon(hdc, 0, 0, hIconCurrent);
    ReleaseDC(hwnd, hdc);
}

// Dropping the system menu by keyboard: Alt down, Alt up, then the down arrow.
static void DropSystemMenu(HWND hwnd) {
    PostMessageA(hwnd, WM_SYSKEYDOWN, VK_MENU, 0x20120001);
    PostMessageA(hwnd, WM_SYSKEYUP, VK_MENU, 0x20120001);
    PostMessageA(hwnd, WM_KEYDOWN, VK_DOWN, 0x00280001);
}

// The dialog is modal but runs its own message loop, so poll ticks and control messages still
// reach MainWndProc while it is open.
static void OpenLauncher(HWND hwnd) {
    DialogBoxParamA(hInstance, "SETUP", hwnd, SetupDlgProc, 0);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            KillTimer(hwnd, POLL_TIMER);
            StopArrivalHook();
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) DrawMinimizedIcon(hwnd);
            break;
        case WM_ACTIVATE:
            // A non-zero high word means the window is minimised. Hiding it then lets tray clicks
            // work again, since OnTrayIcon ignores them while the window is visible.
            if (HIWORD(wParam) != 0) ShowWindow(hwnd, SW_HIDE);
            break;
        case WM_PAINT:
            PaintBanner(hwnd);
            break;
        case WM_ERASEBKGND:
            // Skips the default fill with the white class brush, which would flash before the
            // banner is drawn.
            return 0;
        case WM_NCRBUTTONDOWN:
            if (IsIconic(hwnd))
                TogglePause(hwnd);
            else
                DropSystemMenu(hwnd);
            return 0;
        case WM_NCRBUTTONUP:
            if (IsIconic(hwnd)) break;
            // The menu just dropped would close on a right-button release, so the
            // release is handed on as a left-button release on the system-menu box.
            PostMessageA(hwnd, WM_NCLBUTTONUP, HTSYSMENU, 0x00040004);
            return DefWindowProcA(hwnd, WM_NCLBUTTONUP, HTSYSMENU, 0x00040004);
        case WM_KEYDOWN:
            if ((wParam == VK_SPACE || wParam == VK_RETURN) && !IsIconic(hwnd)) {
                OpenLauncher(hwnd);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            if (IsIconic(hwnd)) break;
            OpenLauncher(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            if (LOWORD(wParam) == IDM_ABOUT) {
                DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_ABOUT), hwnd, AboutDlgProc, 0);
                return 0;
            }
            // Other system commands, such as close and minimise, need the default handling.
            break;
        case WM_TIMER:
            // Ticks of every timer ID go this way; PollTick receives the ID in wParam.
            return PollTick(hwnd, wParam, lParam);
        case CM_IDENTIFY:
            return OnIdentify();
        case CM_GETSTATE:
            // Returned directly because the value is the sender's answer: falling through to
            // DefWindowProcA would give 0, which reads as paused.
            return OnGetState();
        case CM_SETSTATE:
            return OnSetState(hwnd, wParam, lParam);
        case CM_TRAYICON:
            OnTrayIcon(hwnd, lParam);
            break;
        case CM_QUIT:
            return OnQuit(hwnd, lParam);
        case CM_RELOAD:
            return OnReload(hwnd, lParam);
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

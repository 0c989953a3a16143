/* mci_probe.cpp: sends the player's MCI command strings to a sound file and prints what comes back,
   one "key value" line each. Built for Windows (answered by the system's winmm, here Wine's) and
   for Linux (answered by our layer); the test runs both on the same file and compares the lines the
   player relies on. Lines starting "info " are shown but not compared.
   Usage: nalvo_mci_probe <playable file> <unplayable file> <path naming no file> */
#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

#define REPLY_SIZE 15
#define COMMAND_SIZE 512

static const UINT_PTR kGuardTimer = 1;
/* Long enough for any test file to end; only a hang ever reaches it. */
static const UINT kGuardMs = 10000;

static HWND probeWindow;

static LRESULT CALLBACK ProbeWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND CreateProbeWindow(void) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "nalvo_mci_probe";
    if (!RegisterClassA(&wc)) {
        return NULL;
    }
    return CreateWindowExA(0, wc.lpszClassName, "probe", WS_CAPTION | WS_SYSMENU, 0, 0, 1, 1, NULL,
                           NULL, wc.hInstance, NULL);
}

/* Sends one command with a reply buffer of the player's size; prints nothing. */
static MCIERROR Send(LPCSTR command, LPSTR reply, HWND callback) {
    if (reply != NULL) {
        reply[0] = '\0';
    }
    return mciSendStringA(command, reply, reply != NULL ? REPLY_SIZE : 0, callback);
}

static void Result(const char* key, MCIERROR result) {
    printf("%s %lu\n", key, (unsigned long)result);
}

/* A reply the player reads as a number: all decimal digits, at least one. */
static int IsDecimal(LPCSTR reply) {
    if (*reply == '\0') {
        return 0;
    }
    for (LPCSTR p = reply; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
    }
    return 1;
}

/* Waits for the next MM_MCINOTIFY to the probe window and prints its flags; "none" when the guard
   timer fires first. Other messages are dispatched as a message loop would. */
static void AwaitNotify(const char* key) {
    SetTimer(probeWindow, kGuardTimer, kGuardMs, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        if (msg.message == MM_MCINOTIFY) {
            printf("%s %lu\n", key, (unsigned long)msg.wParam);
            printf("info %s.window-is-callback %d\n", key, msg.hwnd == probeWindow);
            break;
        }
        if (msg.message == WM_TIMER && msg.wParam == kGuardTimer) {
            printf("%s none\n", key);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    KillTimer(probeWindow, kGuardTimer);
}

/* Lets notifications already posted arrive, so that "none" below means none came. */
static void AwaitNoNotify(const char* key) {
    SetTimer(probeWindow, kGuardTimer, 500, NULL);
    MSG msg;
    int count = 0;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        if (msg.message == MM_MCINOTIFY) {
            printf("info %s.late %lu\n", key, (unsigned long)msg.wParam);
            count++;
            continue;
        }
        if (msg.message == WM_TIMER && msg.wParam == kGuardTimer) {
            break;
        }
        DispatchMessageA(&msg);
    }
    KillTimer(probeWindow, kGuardTimer);
    printf("%s %d\n", key, count);
}

/* The handles the player keeps in 32-bit fields fit there. */
static void Handles(void) {
    printf("handle.window-fits-32 %d\n", (ULONG_PTR)probeWindow <= 0xFFFFFFFFu);
    printf("handle.module-fits-32 %d\n", (ULONG_PTR)GetModuleHandleA(NULL) <= 0xFFFFFFFFu);
    printf("handle.window-through-LONG %d\n",
           (HWND)(LONG_PTR)(LONG)(LONG_PTR)probeWindow == probeWindow);
}

/* The play the player starts and waits out: open, time format, play, status while playing, end. */
static void PlayToEnd(LPCSTR path) {
    CHAR command[COMMAND_SIZE];
    CHAR reply[REPLY_SIZE];
    wsprintfA(command, "open \"%s\" alias BGM", path);
    Result("open", Send(command, NULL, NULL));
    Result("set-time-format", Send("set BGM time format ms", NULL, probeWindow));
    MCIERROR status = Send("status BGM length", reply, probeWindow);
    Result("status-length", status);
    printf("length %s\n", reply);
    Result("play", Send("play BGM notify", NULL, probeWindow));
    Send("status BGM mode", reply, probeWindow);
    printf("mode-while-playing %s\n", reply);
    Result("status-position", Send("status BGM position", reply, probeWindow));
    printf("position-is-decimal %d\n", IsDecimal(reply));
    AwaitNotify("notify-at-end");
    Send("status BGM mode", reply, probeWindow);
    printf("mode-after-end-is-playing %d\n", strcmp(reply, "playing") == 0);
    printf("info mode-after-end %s\n", reply);
}

/* The player's repeat: stop, seek to the start and play again; then an interrupted play. */
static void RepeatAndAbort(void) {
    CHAR reply[REPLY_SIZE];
    Result("stop-after-end", Send("stop BGM", NULL, NULL));
    Result("seek-to-start", Send("seek BGM to start", NULL, NULL));
    Result("replay", Send("play BGM notify", NULL, probeWindow));
    Send("status BGM mode", reply, probeWindow);
    printf("mode-while-replaying %s\n", reply);
    AwaitNotify("notify-at-replay-end");

    Send("seek BGM to start", NULL, NULL);
    Result("play-to-stop", Send("play BGM notify", NULL, probeWindow));
    Result("stop-while-playing", Send("stop BGM", NULL, NULL));
    AwaitNotify("notify-after-stop");
    AwaitNoNotify("notify-after-stop.more");

    Send("seek BGM to start", NULL, NULL);
    Result("play-to-close", Send("play BGM notify", NULL, probeWindow));
    Result("close-while-playing", Send("close BGM", NULL, NULL));
    AwaitNotify("notify-after-close");
    /* The device is gone: the alias names nothing now. */
    printf("status-after-close-fails %d\n", Send("status BGM mode", reply, probeWindow) != 0);
}

/* What the start-up sees for a file no device plays, and for a path naming no file. */
static void Failures(LPCSTR unplayable, LPCSTR missing) {
    CHAR command[COMMAND_SIZE];
    wsprintfA(command, "open \"%s\" alias BGM", unplayable);
    MCIERROR opened = Send(command, NULL, NULL);
    printf("open-unplayable-fails %d\n", opened != 0);
    printf("info open-unplayable %lu\n", (unsigned long)opened);
    MCIERROR played = Send("play BGM notify", NULL, probeWindow);
    printf("play-unopened-fails %d\n", played != 0);
    printf("info play-unopened %lu\n", (unsigned long)played);
    printf("close-unopened-fails %d\n", Send("close BGM", NULL, NULL) != 0);

    wsprintfA(command, "open \"%s\" alias BGM", missing);
    MCIERROR notFound = Send(command, NULL, NULL);
    printf("open-missing-fails %d\n", notFound != 0);
    printf("info open-missing %lu\n", (unsigned long)notFound);
    Send("close BGM", NULL, NULL);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr,
                "usage: nalvo_mci_probe <playable file> <unplayable file> <missing file>\n");
        return 1;
    }
    probeWindow = CreateProbeWindow();
    if (probeWindow == NULL) {
        fprintf(stderr, "no probe window\n");
        return 1;
    }
    /* Line-buffered output would be lost if the process were ended from outside. */
    setvbuf(stdout, NULL, _IONBF, 0);
    Handles();
    PlayToEnd(argv[1]);
    RepeatAndAbort();
    Failures(argv[2], argv[3]);
    DestroyWindow(probeWindow);
    return 0;
}

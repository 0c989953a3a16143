// harness.h: the program on the layer with a scripted desktop, tray and media, and the platform
// calls it made, as the trace's records, in order.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>

#include "player.h"
#include "resource.h"
#include "state.h"

#include "core/core_private.h"
#include "shell32/shell32_private.h"
#include "user32/user32_private.h"
#include "winmm/winmm_private.h"

#include "trace_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using test_support::V;
using test_support::Values;

// A UTF-8 text (what the desktop and the trace get), whatever the test's execution charset.
inline std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The calls of the trace (test_support::TraceLog): calls, and Calls, Count, Find and Commands.
class ProgramTest : public testing::Test, public test_support::TraceLog {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        PlayerState = PLAYERSTATE{};
        desk = &user32::use_scripted_desktop();
        tray = &shell32::use_scripted_tray();
        media = &winmm::use_scripted_media();
    }

    void TearDown() override {
        mciSendStringA("close BGM", NULL, 0, NULL);
        winmm::set_media_backend(nullptr);
        shell32::set_trays(nullptr);
        user32::set_desktop(nullptr);
        user32::reset_for_tests();
    }

    // The player window as the start-up makes it.
    HWND CreatePlayer() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlayerWndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = PLAYER_CLASS;
        EXPECT_NE(RegisterClassA(&wc), 0);
        PlayerState.instance = wc.hInstance;
        HWND w = CreateWindowExA(0, PLAYER_CLASS, PRODUCT_NAME, WS_CAPTION | WS_SYSMENU, 0, 0, 1, 1,
                                 NULL, NULL, wc.hInstance, NULL);
        PlayerState.window = w;
        return w;
    }

    // Dispatches what is waiting, without blocking.
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_seen = true;
                quit_code = static_cast<int>(msg.wParam);
                continue;
            }
            DispatchMessageA(&msg);
        }
    }

    user32::ScriptedDesktop* desk = nullptr;
    shell32::ScriptedTray* tray = nullptr;
    winmm::ScriptedMedia* media = nullptr;
    bool quit_seen = false;
    int quit_code = -1;
};

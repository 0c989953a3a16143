// harness.h: the program on the layer with a scripted desktop, tray and media, and the platform
// calls it made, as their trace lines, in order.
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

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A UTF-8 text (what the desktop and the trace get), whatever the test's execution charset.
inline std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        PlayerState = PLAYERSTATE{};
        desk = &user32::use_scripted_desktop();
        tray = &shell32::use_scripted_tray();
        media = &winmm::use_scripted_media();
        core::set_trace_sink([this](std::string_view library, std::string_view line) {
            calls.push_back(std::string(library) + ": " + std::string(line));
        });
    }

    void TearDown() override {
        core::set_trace_sink(nullptr);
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

    // The calls whose trace line starts with one of the prefixes, e.g. "winmm: mciSendStringA".
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            for (const char* p : prefixes) {
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
            }
        }
        return out;
    }

    // The MCI command strings sent, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const std::string& c : Calls({"winmm: mciSendStringA(\""})) {
            std::string s = c.substr(std::string("winmm: mciSendStringA(\"").size());
            std::string cmd;
            for (size_t i = 0; i < s.size() && s[i] != '"'; i++) {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    i++;
                }
                cmd += s[i];
            }
            out.push_back(cmd);
        }
        return out;
    }

    size_t Count(const std::string& prefix) const { return Calls({prefix.c_str()}).size(); }

    // Index of the first call with the prefix at or after from, or npos.
    size_t Find(const std::string& prefix, size_t from = 0) const {
        for (size_t i = from; i < calls.size(); i++) {
            if (calls[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        return std::string::npos;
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
    std::vector<std::string> calls;
    bool quit_seen = false;
    int quit_code = -1;
};

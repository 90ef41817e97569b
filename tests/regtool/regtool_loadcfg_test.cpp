// Settings exported on Windows, brought in with zephine32-reg, then read by
// the program's own loader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/appstate.h"
#include "platform/registry/registry.h"
#include "platform/registry/text.h"
#include "settings/cfg.h"
#include "settings/settings.h"
#include "tests/registry/temp_config.h"
#include "tests/regtool/tool_runner.h"

namespace {

// In C++20 a u8 literal is made of char8_t, which std::string does not take, hence the cast. The
// bytes stay as they are.
std::string U8(const char8_t* s) {
    return std::string(reinterpret_cast<const char*>(s));
}

TEST(RegToolLoadCfg, WindowsExportWithJapaneseTextLoads) {
    TempConfig config;
    // As the Windows registry editor writes a file: UTF-16LE with a BOM.
    std::string text =
        U8(u8"Windows Registry Editor Version 5.00\r\n\r\n"
           u8"[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\CFG]\r\n"
           u8"\"timer\"=dword:000000c8\r\n"
           u8"\"EsSize\"=dword:00000005\r\n"
           u8"\"MDIActivate\"=\"True\"\r\n"
           u8"\"MouseRun\"=\"true\"\r\n"
           u8"\"TaskM\"=hex(1):bf,30,b9,30,af,30,07,52,ff,66\r\n"
           u8"\"wave\"=\"C:\\\\サウンド\\\\ding.wav\"\r\n\r\n"
           u8"[HKEY_CURRENT_USER\\Software\\Velmora\\Zephine32\\Appr]\r\n"
           u8"\"ApprA\"=\"メモ帳\"\r\n"
           u8"\"ApprB\"=\"電卓\"\r\n");
    std::string utf16;
    ASSERT_TRUE(zp::text::Utf8ToUtf16le(text, utf16));
    std::string path = config.Root() + "/windows.reg";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(path, std::ios::binary) << "\xFF\xFE" << utf16;
    ToolResult r = RunTool(config, {"import", path});
    ASSERT_EQ(r.exit, 0) << r.err;

    zp::reg::CloseStore();
    // Both globals are zeroed so that the values checked below can only come from LoadCfg.
    std::memset(&cfg, 0, sizeof cfg);
    std::memset(&apprList, 0, sizeof apprList);
    trayPresent = 1;
    LoadCfg();
    // The file's dword:000000c8 is hexadecimal: 12 * 16 + 8 = 200.
    EXPECT_EQ(cfg.timer, 200);
    EXPECT_EQ(cfg.EsSize, 5);
    EXPECT_EQ(cfg.MDIActivate, 1);
    // The file has "true" here but "True" for MDIActivate; only the capitalised spelling loads as
    // 1.
    EXPECT_EQ(cfg.MouseRun, 0);
    // Literals are CP932 here, as the loaded fields are.
    EXPECT_STREQ(cfg.TaskM, "タスク切替");
    EXPECT_STREQ(cfg.wave, "C:\\サウンド\\ding.wav");
    EXPECT_EQ(apprList.count, 2);
    EXPECT_STREQ(apprList.slots[0].text, "メモ帳");
    // The length counts CP932 bytes without the NUL: three characters of two bytes each.
    EXPECT_EQ(apprList.slots[0].len, 6);
    EXPECT_STREQ(apprList.slots[1].text, "電卓");
}

}  // namespace

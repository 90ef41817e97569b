// The focus-change sound: the wave file is opened once under the alias "wa",
// and each focus change only plays it (the play is in ActivateTarget).
#include <cstring>

#include "app/app.h"
#include "app/appstate.h"
#include "settings/cfg.h"

#define OPEN_COMMAND_SIZE 158  // "open " + a 143-byte path + " alias wa" + NUL

void OpenWave(void) {
    char command[OPEN_COMMAND_SIZE];
    char reply[100];
    size_t length;

    if (!cfg.waveflag) return;
    mciSendStringA("close wa", reply, sizeof reply, hwndMain);
    if (cfg.wave[0] == '\0') return;
    // wave holds at most 143 bytes; counting them with the buffer's bound
    // keeps the command in its 158 bytes even if the field lacked its NUL.
    length = strnlen(cfg.wave, WAVE_SIZE - 1);
    memcpy(command, "open ", 5);
    memcpy(command + 5, cfg.wave, length);
    memcpy(command + 5 + length, " alias wa", 10);
    mciSendStringA(command, reply, sizeof reply, hwndMain);
}

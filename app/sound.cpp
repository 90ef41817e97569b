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

    if (!cfg.waveflag) return;
    mciSendStringA("close wa", reply, sizeof reply, hwndMain);
    if (cfg.wave[0] == '\0') return;
    // wave holds at most 143 bytes, so the command always fits; strncat keeps
    // it so even if the field were ever overfilled.
    strcpy(command, "open ");
    strncat(command, cfg.wave, WAVE_SIZE - 1);
    strcat(command, " alias wa");
    mciSendStringA(command, reply, sizeof reply, hwndMain);
}

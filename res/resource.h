// Resource, command and control identifiers shared by the resource script,
// the program and its tests.
#ifndef ZEPHINE32_RES_RESOURCE_H
#define ZEPHINE32_RES_RESOURCE_H

#define IDI_ACTIVE 102
#define IDI_PAUSED 103
#define IDD_ABOUT 104
#define IDB_BANNER 106

#define IDM_SEP 197
#define IDM_ABOUT 199

// Labels and frames that the program never addresses.
#define IDC_STATIC (-1)

// SETUP, the launcher.
#define IDC_OPEN_DOUSA 101
#define IDC_OPEN_APPR 102

// DOUSA, the operating environment. Each group of radio buttons is numbered
// in a row, so that the n-th button of a group stands for the setting's
// value n.
#define IDC_WAVEFLAG 101
#define IDC_ICONGROUP 102
#define IDC_TIMER 103
#define IDC_TASKM 104
#define IDC_MOUSERUN 105
#define IDC_RUNCENTRE 106
#define IDC_RUNTOPLEFT 107
#define IDC_RUNGROUP 108
#define IDC_ESSIZE 111
#define IDC_MDIACTIVATE 112
#define IDC_ICONMODE1 113
#define IDC_ICONMODE2 114
#define IDC_ICONMODE3 115
#define IDC_ICONMODE4 116
#define IDC_MDIICONGROUP 117
#define IDC_MDIICONMODE1 118
#define IDC_MDIICONMODE2 119
#define IDC_MDIICONMODE3 120
#define IDC_MDIICONMODE4 121
#define IDC_CHIENFLAG 180
#define IDC_CHIENTIME 181
#define IDC_WAVE 201
#define IDC_STOPMODE1 1001
#define IDC_STOPMODE2 1002
#define IDC_STOPMODE3 1003
#define IDC_STARTBUTTON 1005
#define IDC_PROGRAMMENU 1006
#define IDC_TASKBARFLAG 1234
#define IDC_TASKMLABEL 1777

// APPR, the excluded applications.
#define IDC_RUNNING 101
#define IDC_EXCLUDED 102
#define IDC_ADD 103
#define IDC_DELETE 104
#define IDC_EDIT 105

// DANCHANGE, the pattern editor APPR opens.
#define IDC_PATTERN 101

#endif  // ZEPHINE32_RES_RESOURCE_H

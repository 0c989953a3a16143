/* resource.h: the identifiers shared by the program and res/nalvo.rc. */
#ifndef NALVO_RESOURCE_H
#define NALVO_RESOURCE_H

/* Icons */
#define IDI_APP 1000
#define IDI_TRAY 1001

/* Menus */
#define IDR_TRAYMENU 1002

/* The tray icon: its callback message is the plain number, below WM_USER, and its identifier. */
#define WM_TRAYNOTIFY 1003
#define ID_TRAYICON 1004

/* Menu commands */
#define IDM_PROGRESS 2000
#define IDM_VERSION 2001
#define IDM_EXIT 2002

/* Dialogs and their controls */
#define IDD_ABOUT 3000
#define IDC_ABOUT_ICON 3001
#define IDC_ABOUT_OK 3002

/* Timers */
#define IDT_POLL 9000

#endif

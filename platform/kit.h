// The game's view of the platform: window, back screen, drawing, text, input
// and the desktop shell. The game includes this header and nothing else of
// platform/. Texts are UTF-8.
#pragma once

// ---- Switches and constants -------------------------------------------------

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr int DX_SCREEN_BACK = -2;
constexpr int DX_BLENDMODE_NOBLEND = 0;
constexpr int DX_BLENDMODE_ALPHA = 1;
constexpr int DX_FONTTYPE_ANTIALIASING = 2;
constexpr int KEY_INPUT_ESCAPE = 1;
constexpr int MOUSE_INPUT_LEFT = 1;
constexpr int SW_SHOWNORMAL = 1;

// ---- Settings made before DxLib_Init -----------------------------------------

int SetOutApplicationLogValidFlag(int flag);
int SetMainWindowText(const char* text);
int SetGraphMode(int width, int height, int colorBits, int refreshRate);
int ChangeWindowMode(int windowed);
int SetWaitVSyncFlag(int flag);
int SetMouseDispFlag(int flag);
int SetWindowUserCloseEnableFlag(int flag);
int SetWindowIconID(int id);
int SetUseDirectInputFlag(int flag);

// ---- Life cycle and screen ---------------------------------------------------

// -1 when no window can be opened; 0 on success.
int DxLib_Init();
int DxLib_End();
int SetDrawScreen(int screen);
// Presents the back screen and waits for the next 1/60 s frame boundary.
// The back screen keeps its content.
int ScreenFlip();
// Waits the given number of 1/60 s frame periods.
int WaitVSync(int frames);

// ---- Drawing (colours are 0x00RRGGBB) -----------------------------------------

// Filled: x1 <= x < x2, y1 <= y < y2. Outline: columns x1, x2-1, rows y1, y2-1.
int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill);
// Filled disc, not anti-aliased: every pixel with dx*dx + dy*dy <= r*r.
int DrawCircle(int x, int y, int r, unsigned int color, int fill, int lineThickness);
// Anti-aliased polygon of posnum vertices on the circle.
int DrawCircleAA(float x, float y, float r, int posnum, unsigned int color, int fill,
                 float lineThickness);
int DrawLineAA(float x1, float y1, float x2, float y2, unsigned int color, float thickness);
// DX_BLENDMODE_ALPHA with param p: result = src * p / 255 + dst * (255 - p) / 255.
int SetDrawBlendMode(int blendMode, int param);

// ---- Text ----------------------------------------------------------------------

int CreateFontToHandle(const char* fontName, int size, int thick, int fontType,
                       int charSet, int edgeSize, int italic, int handle);
int DrawStringToHandle(int x, int y, const char* text, unsigned int color, int fontHandle,
                       unsigned int edgeColor, int verticalFlag);
int DrawFormatStringToHandle(int x, int y, unsigned int color, int fontHandle,
                             const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// ---- Input ---------------------------------------------------------------------

// Bit MOUSE_INPUT_LEFT while the left button is down.
int GetMouseInput();
// Pointer relative to the window's top-left, not clamped to the window.
int GetMousePoint(int* x, int* y);
// 1 while the key is down, else 0.
int CheckHitKey(int keyCode);

// ---- Desktop shell ---------------------------------------------------------------

// Opens `file` (a web address, with the verb "open") in the desktop's default
// browser without waiting for it. The other arguments are accepted and unused.
long ShellExecuteA(void* ownerWindow, const char* operation, const char* file,
                   const char* parameters, const char* directory, int showCommand);

// ---- Entry -----------------------------------------------------------------------

// Defined by the game; the platform's main() calls it and exits with its result.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);

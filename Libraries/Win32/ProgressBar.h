// CProgressBar: a progress control inside one pane of a status bar, after
// the pane's text label. It follows the status bar's size through a window
// hook, so the status bar's owner need not tell it anything; while it
// exists the pane shows its label, and the pane's earlier text comes back
// when it is destroyed.
#pragma once

#include "Controls.h"
#include "HookWnd.h"
#include "Str.h"

#include <windows.h>

// How the bar is drawn: with the control's sunken edge or flat, in blocks or
// as one smooth band.
enum BarEdge { kBarFlat, kBarSunken };
enum BarFill { kBarBlocks, kBarSmooth };
// The whole width the label leaves, as the bar's share of it in percent.
const int kBarWholePane = 100;

class CProgressBar : public CProgressCtrl {
public:
    // Creates no window yet: the status bar need not exist.
    explicit CProgressBar(CStatusBarCtrl* statusBar);
    ~CProgressBar();
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    // Creates the bar, visible, in pane `pane` after `label`, over
    // `sizePercent` (0 to 100) of the width the label leaves, with the range
    // 0 to `rangeMax`. False when the control cannot be created; nothing is
    // hooked then.
    bool Create(const char* label, BarEdge edge, int sizePercent, int rangeMax, BarFill fill,
                int pane);
    // May be called from another thread than the status bar's: it then
    // waits while the status bar's thread sets the label and lays out.
    void SetText(const char* label);

private:
    class CStatusHook : public CHookWnd, public IHookMsgHandler {
    public:
        explicit CStatusHook(CProgressBar* bar) : m_bar(bar) {}
        bool HandleHookMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) override;

    private:
        CProgressBar* m_bar;
    };

    void Layout();
    void ShowPaneText(const char* text) const;

    int m_sizePercent;
    int m_pane;
    CStr m_label;
    CStr m_savedPaneText;
    RECT m_lastRect;
    CStatusBarCtrl* m_statusBar;
    CStatusHook m_statusHook;
};

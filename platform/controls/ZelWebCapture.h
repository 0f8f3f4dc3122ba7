// Pictures of the panels' pages, for a person to look at what a widget showed
// (zelhost run --screenshots). Only the Chromium engine draws pages (ZelWebEngine.h); the
// embedded engine has no rendering.
//
// Every page is laid out at the viewer's size, kZelWebViewerWidth x kZelWebViewerHeight CSS
// pixels at a device scale of 1, so a picture has exactly that many pixels.
#pragma once

#include <string>

#include "ZelICAfrUrlViewer.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"

inline constexpr int kZelWebViewerWidth = 1024;
inline constexpr int kZelWebViewerHeight = 768;

// A PNG of what the viewer shows now, the viewer's size. S_OK with the bytes; E_NOTIMPL when
// the page's engine draws nothing (the embedded engine); E_FAIL with the problem when there is
// no viewer or no page loaded, or the browser cannot give it; `png` is then empty.
ZEL_PLATFORM_API HRESULT ZelWebCaptureViewer(ZelICAfrUrlViewer* viewer, std::string& png, std::string& problem);

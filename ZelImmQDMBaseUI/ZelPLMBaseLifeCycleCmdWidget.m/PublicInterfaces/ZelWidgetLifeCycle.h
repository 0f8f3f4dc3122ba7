// How a lifecycle panel follows the host's windows (the panel manager applies it):
// - ZelWidgetDocumentLC: the panel belongs to its document window. Activating any window
//   deletes its web component (a later display request starts it again); deleting a window
//   deletes the panel.
// - ZelWidgetApplicationLC: the panel follows the active window. Its component moves to the
//   newly active window's viewer and the selection is checked again; deleting a window
//   deletes the panel only once it has no viewer left.
// - ZelWidgetUserSideLC, ZelWidgetUserSideDocumentLC: the panel is started again on every
//   window activation; deleting a window leaves it alone.
#pragma once

enum ZelWidgetLifeCycle {
  ZelWidgetDocumentLC = 0,
  ZelWidgetApplicationLC = 1,
  ZelWidgetUserSideLC = 2,
  ZelWidgetUserSideDocumentLC = 3,
};

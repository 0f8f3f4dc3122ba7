// The host's web component services: components made from description files and kept in a
// registry by name.
//
// Instantiation. ZelCAfrInstantiateComponent reads the description file, makes the component
// for the panel name and registers it under the component name (journal "panel.create").
// If a component is still registered under that name (the panel started again), no new one is
// made: the registered component is answered and each of its URL viewers navigates again to
// its current "Url" (a reload, scheduled like any navigation, so a caller that sets "Url"
// next gets exactly one navigation, to the new URL).
//
// Deletion. ZelCAfrDeleteComponent first delivers to the controller, in order, every text the
// component's pages posted that still waits for the host (a text posted while the host waited
// for a script's answer, for instance), while the component and its controller are there.
// Then it unregisters the component and takes it down: its pages are unloaded (their pending
// timers dropped, and each text that still waits journaled "page.dropped" {panel, message,
// text}), its controller and viewer attachment released (journal "panel.delete"). Holders of
// a handle keep an empty component whose IsDeleted() answers true. The controller is not told:
// the caller is the one deleting. A user closing a panel (ZelHostControls.h) delivers the
// waiting texts the same way before the "PanelClosed" event.
//
// Description files are resources: a name such as "CAfrBaseLifeCycleCmdViewer.xml" is
// looked up among the descriptions registered in memory, then in the resource folders added
// by the host controls (latest first), then in the resource folder of the host's installation.
// Format (XML, one component):
//   <Component title="$(PanelName)" window="true">
//     <Element name="$(PanelName)Viewer" type="UrlViewer">     type: UrlViewer or Element
//       <Property name="Url" type="text"/>                     type: text or int
//       <Property name="UseContextMenuFlag" type="int" value="0"/>
//     </Element>
//   </Component>
// "$(PanelName)" in an attribute value stands for the panel name (substituted after parsing,
// so a panel name is never read as markup). window="true" makes the component answer
// ZelICAfrWindow. A file that does not parse fails the instantiation (E_FAIL, journal
// "panel.error" {panel, error}).
//
// Everything runs on the user-interface thread. ZelResetPlatform deletes every component and
// forgets the registered descriptions and folders.
#pragma once

#include "ZelICAfrComponent.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelCAfrComponentServices {
 public:
  // Fills `component` with an added reference. E_FAIL (and null) when the description cannot
  // be found or read, E_INVALIDARG for an empty component name.
  static HRESULT ZelCAfrInstantiateComponent(const ZelString& descriptionFile,
                                             const ZelUnicodeString& panelName,
                                             const ZelString& componentName,
                                             ZelICAfrComponent** component);
  // The component registered under `name`: S_OK and an added reference, E_FAIL and null.
  static HRESULT ZelCAfrGetComponent(const ZelString& name, ZelICAfrComponent** component);
  // S_OK when a component was registered under `name`, E_FAIL otherwise.
  static HRESULT ZelCAfrDeleteComponent(const ZelString& name);
};

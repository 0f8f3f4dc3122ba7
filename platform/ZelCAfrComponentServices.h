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
// Deletion. ZelCAfrDeleteComponent unregisters the component and takes it down: its pages are
// unloaded (their pending timers and undelivered messages dropped), its controller and viewer
// attachment released (journal "panel.delete"). Holders of a handle keep an empty component
// whose IsDeleted() answers true. The controller is not told: the caller is the one deleting.
//
// Description files are resources: a name such as "CAfrBaseLifeCycleCmdViewer.xml" is
// looked up among the descriptions registered in memory (RegisterDescription), then in the
// resource folders (AddResourceFolder, latest first), then in ZEL_SOURCE_ROOT/resources.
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

#include <functional>
#include <string>

#include "ZelICAfrComponent.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelCAfrComponentServices {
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

  // The user closes the panel with the host's own close button: its controller receives
  // "PanelClosed" now. E_FAIL when no component has that name.
  static HRESULT UserClosesPanel(const ZelString& name);

  // Description resources (tests and the simulator).
  static void RegisterDescription(const ZelString& fileName, const std::string& text);
  static void AddResourceFolder(const std::string& folder);
  // The names registered now, in name order.
  static ZelListValZelString GetComponentNames();

  // Told of each component that ZelCAfrDeleteComponent is about to take down, while its pages
  // are still there (the simulator takes its pictures then). One observer; an empty function
  // removes it. ZelResetPlatform keeps it and tells it nothing.
  using DeletionObserver = std::function<void(const ZelString& name, ZelICAfrComponent& component)>;
  static void SetDeletionObserver(DeletionObserver observer);
};

// The script injected at document start of the window's page. It defines
//
//   window.host.App.<Operation>(...args)   every bound operation; a Promise of
//                                          its JSON result, rejected with an
//                                          Error carrying the host's message
//   window.host.runtime:
//     EventsOn(name, cb) -> off()          host events; cb(...args). Events
//     EventsOnce / EventsOnMultiple(n,cb,max)  sent before the page listens
//     EventsOff(...names), EventsOffAll()  wait until it does
//     EventsEmit(name, ...args)            page-local delivery
//     OnFileDrop(cb(x, y, paths), useDropTarget)  native file drops; with
//       useDropTarget only onto elements whose computed --file-drop-target
//       is "drop"
//     OnFileDropOff()
//     ClipboardGetText() / ClipboardSetText(text)  Promises
//     WindowMinimise, WindowUnminimise, WindowMaximise, WindowUnmaximise,
//     WindowToggleMaximise, WindowIsMaximised (Promise<bool>), WindowShow,
//     Quit (asks to close, like the window's close button), BrowserOpenURL
//
// and makes presses on elements whose computed --window-drag is "drag" move
// the frameless window (a double press toggles maximised).
#pragma once
#include <string>
#include <vector>

namespace quillmere::platform::linux_shell {

std::string bridgeScript(const std::vector<std::string>& operationNames);

}  // namespace quillmere::platform::linux_shell

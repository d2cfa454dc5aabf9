// The pictures of the README, taken on the running demonstration: the main
// window with each of its four pages, the connect prompt of a secured
// network, and the tray menu. Each step waits for what it shows (the next
// turn of the loop, the dialog or the menu up), so it runs from timers.
#pragma once

#include <functional>
#include <string>

class CUtilityDlg;

// Writes status.png, profiles.png, options.png, help.png, connect.png and
// tray_menu.png into `folder` and then calls `done` with the number written.
void TakeDemoPictures(CUtilityDlg& dialog, const std::string& folder, std::function<void(int)> done);

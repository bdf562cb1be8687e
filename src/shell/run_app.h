// The program's entry: load the stores into the one AppState, open the
// window on the embedded page with the command bridge behind it, start the
// update check, and run the GTK main loop until the window closes.
//
// The window is the one instance of its launcher (shell/instance_name.h): a
// start while another runs on the same folders raises that one's window and
// ends with status 0, before loading or writing anything. Where no session
// bus joins the two starts, a lock on the configuration folder still turns the
// second away (status 0, a line on standard error), without raising anything.
//
// Closing the window ends the process: running command tasks are abandoned
// (not joined) once the folders of the modpack installs among them are
// removed (at most 2 s: modpacks/store/unfinished.h), and a game already
// started keeps running. SIGTERM, SIGINT and SIGHUP end it the same way. A shell
// that cannot start (no display) ends the process with a failure status after
// "erreur au lancement de l'application webkitgtk: <cause>" on standard error.
#pragma once

namespace velmora::shell {

[[noreturn]] void run_app();

}  // namespace velmora::shell

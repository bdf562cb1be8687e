/*
 * Starts the launcher; run_app does not return, so main has no status.
 */
#include "shell/run_app.h"

int main() { velmora::shell::run_app(); }

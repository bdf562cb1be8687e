/* A real shared object of this machine, loaded by the natives game under
   each name a natives jar gives it. */
int velmora_natives_game_library(void) { return 1; }

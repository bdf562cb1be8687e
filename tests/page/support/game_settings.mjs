// The settings of a launcher that plays a test game: the least memory the
// game's default collector flags accept. The game touches its whole heap at
// start, so the default 4096 MB would make it the largest process of the
// tests by far.
import { join } from 'node:path';

export const GAME_RAM_MB = 256;

// The store file, keyed as the `files` of a launcher's home; `data` is that
// home's data folder, where the game folder lies by default.
export const gameSettingsFile = (data) => ({
  'config/settings.json': JSON.stringify({ ram_mb: GAME_RAM_MB, game_dir: join(data, 'game'), github_token: '' }),
});

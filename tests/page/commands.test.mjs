// The page calls only commands that the core's command table holds: every
// command name written in the page's script (a snake_case text: the
// commands' form) is one of the table's, but for the few words of the core's
// answers that take the same form. The check is shown to catch a name that
// is not there, in a copy of the script with one name changed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { sourceDir } from './support/bridge.mjs';

// Words of the core's answers written as snake_case texts in the page, not commands.
const ANSWER_WORDS = new Set(['already_up_to_date']);

const script = readFileSync(join(sourceDir, 'ui', 'main.js'), 'utf8');
const table = readFileSync(join(sourceDir, 'src', 'bridge', 'command_table.cpp'), 'utf8');

// The names of the table's entries: sync("name", ...) and task("name", ...).
const tableNames = (text) => new Set([...text.matchAll(/\b(?:sync|task)\(\s*"([a-z0-9_]+)"/g)].map((match) => match[1]));

// The snake_case texts of a script in single, double or back quotes.
const snakeCaseTexts = (text) => new Set([...text.matchAll(/(['"`])([a-z0-9]+(?:_[a-z0-9]+)+)\1/g)].map((match) => match[2]));

// The command names of `scriptText` that `tableText` does not hold.
function namesOutsideTable(scriptText, tableText) {
  const known = tableNames(tableText);
  return [...snakeCaseTexts(scriptText)].filter((name) => !known.has(name) && !ANSWER_WORDS.has(name)).sort();
}

test('every command the page calls is in the command table', () => {
  const known = tableNames(table);
  // The reading finds the table's entries, both kinds.
  for (const name of ['list_profiles', 'launch_game', 'search_modpacks']) assert.ok(known.has(name), `${name} among ${[...known].join(', ')}`);
  // The reading finds the page's calls: each name given to invoke() in the script is among the texts checked.
  const invoked = [...script.matchAll(/\binvoke\(\s*'([a-z_]+)'/g)].map((match) => match[1]);
  assert.ok(invoked.length > 10, `${invoked.length} calls of invoke() with a name`);
  for (const name of invoked) assert.ok(snakeCaseTexts(script).has(name), name);
  assert.deepEqual(namesOutsideTable(script, table), []);
});

test('a command name the table does not hold is found, wherever the script writes it', () => {
  const CASES = [
    { from: "invoke('list_profiles')", to: "invoke('list_profile')", found: ['list_profile'] },
    { from: "searchCommand: 'search_content'", to: "searchCommand: 'search_contents'", found: ['search_contents'] },
    { from: "'delete_profile'", to: '"remove_profile"', found: ['remove_profile'] },
  ];
  for (const { from, to, found } of CASES) {
    assert.ok(script.includes(from), `the script writes ${from}`);
    assert.deepEqual(namesOutsideTable(script.replace(from, to), table), found, to);
  }
});

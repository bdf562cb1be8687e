// A fake game: a Java main class, compiled and packed as the version's client
// jar, that prints its arguments (they land in "java-stdout.log") and ends.
// `serveGame` puts a playable version on a fake mirror: its document, its
// client jar and a one-object asset index.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sha1 } from './fake_services.mjs';

const SOURCE = `
public final class FakeGame {
  public static void main(String[] args) {
    System.out.println("fake game started with: " + String.join(" ", args));
  }
}
`;

export function buildFakeGameJar() {
  return compileJar('FakeGame.java', SOURCE);
}

// A fake Fabric loader: its main class, named as the real loader's, prints
// its name and arguments.
const FABRIC_MAIN = 'net.fabricmc.loader.impl.launch.knot.KnotClient';
const FABRIC_SOURCE = `
package net.fabricmc.loader.impl.launch.knot;

public final class KnotClient {
  public static void main(String[] args) {
    System.out.println("main class " + KnotClient.class.getName() + " started with: " + String.join(" ", args));
  }
}
`;

// Puts Fabric `loaderVersion` for `gameVersion` on the fake mirror: the
// profile document of the metadata service and the loader's jar in a Maven
// layout. Gives the main class the game starts with.
export function serveFabric(mirror, gameVersion, loaderVersion) {
  const jar = compileJar('KnotClient.java', FABRIC_SOURCE);
  mirror.json(`/v2/versions/loader/${gameVersion}/${loaderVersion}/profile/json`, {
    id: `fabric-loader-${loaderVersion}-${gameVersion}`,
    inheritsFrom: gameVersion,
    mainClass: FABRIC_MAIN,
    libraries: [{ name: `net.fabricmc:fabric-loader:${loaderVersion}`, url: `${mirror.url}/maven/` }],
  });
  mirror.bytes(`/maven/net/fabricmc/fabric-loader/${loaderVersion}/fabric-loader-${loaderVersion}.jar`, jar);
  return FABRIC_MAIN;
}

// The Fabric loader list for one game version, as the metadata service gives
// it at /v2/versions/loader/GAME: `versions` newest first.
export const fabricLoaderList = (versions) =>
  versions.map((version, i) => ({
    loader: { separator: '.', build: versions.length - i, maven: `net.fabricmc:fabric-loader:${version}`, version, stable: i === 0 },
    intermediary: { maven: 'net.fabricmc:intermediary:1.20.1', version: '1.20.1', stable: true },
  }));

// One Java source file compiled and packed as a jar; its bytes.
function compileJar(fileName, source) {
  const work = mkdtempSync(join(tmpdir(), 'velmora-fake-game-'));
  try {
    writeFileSync(join(work, fileName), source);
    mkdirSync(join(work, 'classes'));
    execFileSync('javac', ['--release', '17', '-d', join(work, 'classes'), join(work, fileName)]);
    execFileSync('jar', ['cf', join(work, 'out.jar'), '-C', join(work, 'classes'), '.']);
    return readFileSync(join(work, 'out.jar'));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export function serveGame(mirror, id, clientJar) {
  const asset = Buffer.from('velmora test asset');
  const assetHash = sha1(asset);
  const index = JSON.stringify({ objects: { 'velmora/test.txt': { hash: assetHash, size: asset.length } } });
  const document = {
    id,
    type: 'release',
    mainClass: 'FakeGame',
    assetIndex: { id: '5', sha1: sha1(index), size: index.length, totalSize: asset.length, url: `${mirror.url}/indexes/5.json` },
    assets: '5',
    downloads: { client: { url: `${mirror.url}/client/${id}.jar`, sha1: sha1(clientJar), size: clientJar.length } },
    libraries: [],
    javaVersion: { component: 'java-runtime-gamma', majorVersion: 17 },
    arguments: { game: [], jvm: [] },
  };
  mirror.json(`/v1/packages/${encodeURIComponent(id)}.json`, document);
  mirror.bytes(`/client/${id}.jar`, clientJar);
  mirror.on('GET', '/indexes/5.json', () => ({ body: index }));
  mirror.bytes(`/${assetHash.slice(0, 2)}/${assetHash}`, asset);
}

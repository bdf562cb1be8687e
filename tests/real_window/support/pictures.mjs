// Screenshots as pixels, and how close two of them look over a region.
//
// The real window (WebKitGTK) and the reference (Chromium) render the same
// page with the same fonts of this machine, but not to the same pixel:
// regions are compared on the average colour of small blocks, which keeps
// layout and colour differences and drops anti-aliasing ones.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// { width, height, rgb } of a PNG file, decoded by ImageMagick's `stream`.
export async function readPicture(path) {
  const { stdout: size } = await run('identify', ['-format', '%w %h', path]);
  const [width, height] = size.trim().split(' ').map(Number);
  const { stdout } = await run('stream', ['-map', 'rgb', '-storage-type', 'char', path, '-'], {
    encoding: 'buffer',
    maxBuffer: width * height * 3 + 1024,
  });
  if (stdout.length !== width * height * 3) throw new Error(`${path}: ${stdout.length} bytes of pixels for ${width}x${height}`);
  return { width, height, rgb: stdout };
}

const BLOCK = 6;

function blockAverage(picture, bx, by, region) {
  const sum = [0, 0, 0];
  let count = 0;
  const x1 = Math.min(bx + BLOCK, region.x + region.width);
  const y1 = Math.min(by + BLOCK, region.y + region.height);
  for (let y = by; y < y1; y++) {
    for (let x = bx; x < x1; x++) {
      const at = (y * picture.width + x) * 3;
      sum[0] += picture.rgb[at];
      sum[1] += picture.rgb[at + 1];
      sum[2] += picture.rgb[at + 2];
      count++;
    }
  }
  return sum.map((s) => s / count);
}

// The region clipped to both pictures, in whole pixels.
function clip(region, a, b) {
  const x = Math.max(0, Math.floor(region.x));
  const y = Math.max(0, Math.floor(region.y));
  const right = Math.min(a.width, b.width, Math.ceil(region.x + region.width));
  const bottom = Math.min(a.height, b.height, Math.ceil(region.y + region.height));
  return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
}

const inside = (x, y, box) => x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;

// Mean difference (0 to 255) of the block colours of `a` and `b` over
// `region` ({x, y, width, height}, the whole picture by default), leaving out
// the blocks whose centre falls in one of the `ignored` boxes.
export function difference(a, b, region = { x: 0, y: 0, width: a.width, height: a.height }, ignored = []) {
  const area = clip(region, a, b);
  if (area.width === 0 || area.height === 0) throw new Error(`empty region ${JSON.stringify(region)}`);
  let total = 0;
  let blocks = 0;
  for (let by = area.y; by < area.y + area.height; by += BLOCK) {
    for (let bx = area.x; bx < area.x + area.width; bx += BLOCK) {
      if (ignored.some((box) => inside(bx + BLOCK / 2, by + BLOCK / 2, box))) continue;
      const ca = blockAverage(a, bx, by, area);
      const cb = blockAverage(b, bx, by, area);
      total += (Math.abs(ca[0] - cb[0]) + Math.abs(ca[1] - cb[1]) + Math.abs(ca[2] - cb[2])) / 3;
      blocks++;
    }
  }
  if (blocks === 0) throw new Error(`nothing left to compare in ${JSON.stringify(region)}`);
  return total / blocks;
}

// A region of the real window shows a reference state when its mean block
// difference (0 to 255) to that state's picture is under SAME_LOOK and at most
// half its difference to the state before. The two engines draw text and
// native controls a little differently; the second rule keeps a window that
// still shows the old state from passing.
export const SAME_LOOK = 8;

export function compareLook(real, { picture, previous, region, ignored = [] }) {
  const near = difference(real, picture, region, ignored);
  const far = previous ? difference(real, previous, region, ignored) : Infinity;
  return { near, far, shows: near < SAME_LOOK && 2 * near < far };
}

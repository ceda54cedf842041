// The browser build of Wyrmbore in Debian's headless Chromium: the page is
// served by `tools/web.sh serve` on 127.0.0.1, driven with real mouse and
// key events, and its canvas is read back and checked by web_canvas_check
// against the screens the desktop game draws.
//
//   node browser_test.mjs --check PROGRAM [--screenshot PNG]
//
// Prints one line per test and exits 1 when any fails.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const options = parseOptions(process.argv.slice(2));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wyrmbore-browser-'));
// A tick every 22 ms, and the first 30 ticks of a run always fly.
const TickMs = 22;
const Soon = 10000;
const SiteFiles = ['/', '/index.html', '/wyrmbore.js', '/wyrmbore.wasm', '/wyrmbore.data'];
// Where the canvas picture goes among the checker's arguments.
const Shot = Symbol('shot');

function parseOptions(args) {
  const found = {};
  for (let i = 0; i + 1 < args.length; i += 2) {
    found[args[i].replace(/^--/, '')] = args[i + 1];
  }
  if (!found.check) {
    throw new Error('usage: browser_test.mjs --check PROGRAM [--screenshot PNG]');
  }
  return found;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, condition, timeout = Soon) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await sleep(50);
  }
}

// ---- The server and the browser -------------------------------------------

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function answers(url) {
  return new Promise((resolve) => {
    http.get(url, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    }).on('error', () => resolve(false));
  });
}

async function startServer() {
  const port = await freePort();
  const server = spawn(path.join(root, 'tools/web.sh'), ['serve', String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  server.stdout.on('data', (data) => (output += data));
  server.stderr.on('data', (data) => (output += data));
  const address = `http://127.0.0.1:${port}/`;
  try {
    await waitFor('tools/web.sh serve to print its address', () => output.includes(address), 120000);
    await waitFor('the server to answer', () => answers(address));
  } catch (error) {
    server.kill();
    throw new Error(`${error.message}; its output:\n${output}`);
  }
  return { server, origin: `http://127.0.0.1:${port}` };
}

function launchBrowser() {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = [
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  });
}

// Watches, from before the game's own script runs, the two things a test
// cannot see otherwise: each tick's reading of the game's clock, taken at
// the tick's picture of the field (SDL_GetTicks reads Date.now; a screen's
// drawing fills the canvas first, a tick's does not), and whether the page
// kept the browser from acting on the keys.
function watchPage() {
  const realNow = Date.now.bind(Date);
  let clock = 0;
  Date.now = () => (clock = realNow());
  const seen = { ticks: [], keys: [] };
  window.wyrmboreSeen = seen;
  const context = CanvasRenderingContext2D.prototype;
  const fillRect = context.fillRect;
  const drawImage = context.drawImage;
  let screenDrawnAt = null;
  context.fillRect = function (...args) {
    if (this.canvas.id === 'canvas') {
      screenDrawnAt = clock;
    }
    return fillRect.apply(this, args);
  };
  context.drawImage = function (source, ...args) {
    const fieldPicture = source.width === 512 && source.height === 128;
    if (this.canvas.id === 'canvas' && fieldPicture && screenDrawnAt !== clock &&
        seen.ticks[seen.ticks.length - 1] !== clock) {
      seen.ticks.push(clock);
    }
    return drawImage.call(this, source, ...args);
  };
  for (const type of ['keydown', 'keyup']) {
    document.addEventListener(type, (event) => {
      seen.keys.push({ key: event.key, type, prevented: event.defaultPrevented });
    });
  }
  // Every audio context made, and every block of sound the page schedules:
  // when it plays, for how long, and its loudest sample.
  seen.audio = { contexts: 0, blocks: [] };
  const RealContext = window.AudioContext;
  window.AudioContext = class extends RealContext {
    constructor(...args) {
      super(...args);
      seen.audio.contexts += 1;
      window.wyrmboreAudioContext = this;
    }
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    let peak = 0;
    const buffer = this.buffer;
    for (let channel = 0; buffer && channel < buffer.numberOfChannels; ++channel) {
      for (const sample of buffer.getChannelData(channel)) {
        peak = Math.max(peak, Math.abs(sample));
      }
    }
    seen.audio.blocks.push({ at: when, length: buffer ? buffer.duration : 0, peak });
    return start.call(this, when, ...rest);
  };
}

// ---- One page of the game -------------------------------------------------

class GamePage {
  constructor(context, origin, requests) {
    this.context = context;
    this.origin = origin;
    this.requests = requests;
    this.log = [];
    this.shots = 0;
  }

  async open() {
    this.page = await this.context.newPage();
    await this.page.setViewport({ width: 800, height: 700 });
    this.page.on('request', (request) => this.requests.push(request.url()));
    this.page.on('console', (message) => this.log.push(`console: ${message.text()}`));
    this.page.on('pageerror', (error) => this.log.push(`page error: ${error.message}`));
    await this.page.evaluateOnNewDocument(watchPage);
    await this.page.goto(`${this.origin}/`, { waitUntil: 'load' });
    await this.waitForScreen('title');
  }

  async reload() {
    await this.page.reload({ waitUntil: 'load' });
    await this.waitForScreen('title');
  }

  // The canvas as a PPM file, and how many of its pixels are not opaque.
  async grab(name) {
    const canvas = await this.page.evaluate(() => {
      const element = document.getElementById('canvas');
      const context = element.getContext('2d');
      const rgba = context.getImageData(0, 0, element.width, element.height).data;
      // In slices: a whole picture is too many arguments for one call.
      let binary = '';
      for (let i = 0; i < rgba.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
      }
      return { rgba: btoa(binary), width: element.width, height: element.height };
    });
    const rgba = Buffer.from(canvas.rgba, 'base64');
    const rgb = Buffer.alloc((rgba.length / 4) * 3);
    let seeThrough = 0;
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
      seeThrough += rgba[i + 3] !== 255;
    }
    const file = path.join(work, `${String(++this.shots).padStart(2, '0')}-${name}.ppm`);
    const header = Buffer.from(`P6\n${canvas.width} ${canvas.height}\n255\n`);
    fs.writeFileSync(file, Buffer.concat([header, rgb]));
    return { file, seeThrough };
  }

  // Grabs the canvas until the checker accepts it; returns what it printed.
  // The picture is the checker's first argument unless Shot stands elsewhere.
  async waitForScreen(command, ...args) {
    const argsFor = (file) =>
      args.includes(Shot) ? args.map((arg) => (arg === Shot ? file : arg)) : [file, ...args];
    let last = '';
    try {
      return await waitFor(`the ${command} screen`, async () => {
        const { file, seeThrough } = await this.grab(command);
        const checked = check(command, ...argsFor(file));
        last = checked.output;
        if (seeThrough > 0) {
          last = `${seeThrough} pixels of the canvas are not opaque`;
        } else if (checked.ok) {
          this.lastShot = file;
          return checked.output.trim() || true;
        }
        fs.rmSync(file);
        fs.rmSync(`${file}.png`, { force: true });
        fs.rmSync(`${file}-expected.png`, { force: true });
        return false;
      });
    } catch (error) {
      throw new Error(`${error.message}; the checker said:\n${last}`);
    }
  }

  async canvasCentre() {
    const box = await (await this.page.$('#canvas')).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  // A press of the left button over the canvas; returns how long it was held.
  async click(holdMs) {
    const centre = await this.canvasCentre();
    await this.page.mouse.move(centre.x, centre.y);
    const start = Date.now();
    await this.page.mouse.down();
    await sleep(holdMs);
    await this.page.mouse.up();
    return Date.now() - start;
  }

  async tapKey(key) {
    await this.page.keyboard.down(key);
    await sleep(50);
    await this.page.keyboard.up(key);
  }

  cursor() {
    return this.page.evaluate(() => getComputedStyle(document.getElementById('canvas')).cursor);
  }

  seen() {
    return this.page.evaluate(() => window.wyrmboreSeen);
  }

  // highscore.dat as the page stored it in IndexedDB, with its stamp.
  storedHighScore() {
    return this.storedFile('highscore.dat');
  }

  // A file of the game's working folder as the page stored it in IndexedDB.
  storedFile(name) {
    return this.page.evaluate(
      (name) =>
        new Promise((resolve, reject) => {
          const opening = indexedDB.open('/wyrmbore');
          opening.onerror = () => reject(opening.error);
          opening.onsuccess = () => {
            const db = opening.result;
            if (!db.objectStoreNames.contains('FILE_DATA')) {
              db.close();
              resolve(null);
              return;
            }
            const reading = db
              .transaction('FILE_DATA', 'readonly')
              .objectStore('FILE_DATA')
              .get(`/wyrmbore/${name}`);
            reading.onerror = () => reject(reading.error);
            reading.onsuccess = () => {
              db.close();
              const entry = reading.result;
              resolve(entry ? { bytes: Array.from(entry.contents), stamp: +entry.timestamp } : null);
            };
          };
        }),
      name,
    );
  }

  audio() {
    return this.page.evaluate(() => window.wyrmboreSeen.audio);
  }

  // The page's audio clock, in seconds.
  audioTime() {
    return this.page.evaluate(() => window.wyrmboreAudioContext.currentTime);
  }

  // Waits until a block with sound in it is scheduled to play after the audio time given.
  async waitForSound(what, after = 0) {
    return waitFor(what, async () => (await this.audio()).blocks.some((b) => b.peak > 0 && b.at >= after));
  }

  // Lets the page schedule what it will, then checks that no sound plays
  // later than 0.1 s after the audio time given.
  async expectSilentAfter(time, what, waitMs = 400) {
    await sleep(waitMs);
    const late = (await this.audio()).blocks.filter((b) => b.peak > 0 && b.at + b.length > time + 0.1);
    expect(late.length === 0, `${what}: ${late.length} blocks with sound still play after 0.1 s, ` +
      `the last at ${late.length ? (late[late.length - 1].at - time).toFixed(3) : 0} s`);
  }

  soundControlPressed() {
    return this.page.evaluate(() => document.getElementById('sound').getAttribute('aria-pressed'));
  }

  async waitForStored(what, accept) {
    return waitFor(what, async () => {
      const stored = await this.storedHighScore();
      return stored && accept(stored) ? stored : null;
    });
  }
}

function check(command, ...args) {
  try {
    const output = execFileSync(options.check, [command, ...args], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    return { ok: true, output };
  } catch (error) {
    return { ok: false, output: `${error.stdout || ''}${error.stderr || ''}` };
  }
}

// The ticks a press can have spanned: one per 22 ms held, the one sampled at
// its start, and a margin for the time the events take to arrive.
const ticksWithin = (heldMs) => Math.floor(heldMs / TickMs) + 3;

function bytesOf(score) {
  return [score & 255, (score >> 8) & 255, (score >> 16) & 255, (score >>> 24) & 255];
}

function sameBytes(a, b) {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function expect(condition, message) {
  if (!condition) {
    throw new Error(message);
  }
}

// Plays a run started by a short click to its end; returns its score.
async function playRun(game, highBefore) {
  const held = await game.click(50);
  return Number(await game.waitForScreen('gameover', String(ticksWithin(held)), String(highBefore)));
}

// ---- The tests ------------------------------------------------------------

const tests = [];
const test = (name, body) => tests.push({ name, body });
const figures = [];

// Every page opens by waiting for the title screen, exactly as the desktop draws it.
test('the title screen equals the desktop title screen pixel for pixel', async (game) => {
  if (options.screenshot) {
    await game.page.screenshot({ path: options.screenshot });
  }
});

test('a click starts a run that ends by itself, with a score the flight model explains',
  async (game) => {
    expect((await game.cursor()) !== 'none', 'the pointer is hidden on the title screen');
    const held = await game.click(50);
    await waitFor('the pointer to be hidden during play', async () => (await game.cursor()) === 'none');
    // Not a look at the canvas until the run is over: reading it takes the page's time.
    await game.waitForStored('the run to end', () => true);
    const score = Number(await game.waitForScreen('gameover', String(ticksWithin(held)), '0'));
    expect(score >= 30, `a run cannot end before tick 30, yet it scored ${score}`);
    expect((await game.cursor()) !== 'none', 'the pointer stays hidden on the game-over screen');
    await game.waitForStored(`highscore.dat to hold ${score}`, (s) => sameBytes(s.bytes, bytesOf(score)));

    const ticks = (await game.seen()).ticks;
    const intervals = ticks.slice(1).map((t, i) => t - ticks[i]).sort((a, b) => a - b);
    expect(intervals.length >= 20, `only ${intervals.length + 1} ticks were seen drawn`);
    const at = (q) => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];
    figures.push(`tick intervals over ${intervals.length} intervals of the run: min ${intervals[0]} ms, ` +
      `median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${intervals[intervals.length - 1]} ms`);
    expect(intervals[0] >= TickMs, `two ticks came ${intervals[0]} ms apart`);
  });

const pauses = [
  { key: 'p', resume: 'a click', press: (game) => game.click(60) },
  { key: 'F2', resume: 'Space', press: (game) => game.tapKey('Space') },
];
for (const { key, resume, press } of pauses) {
  test(`${key} pauses the run and ${resume} resumes the same run`, async (game) => {
    const held = await game.click(50);
    await game.tapKey(key);
    await game.waitForScreen('pause', String(ticksWithin(held)));
    const paused = game.lastShot;
    // Many ticks later the picture is the same.
    await sleep(400);
    const later = (await game.grab('still-paused')).file;
    expect(fs.readFileSync(later).equals(fs.readFileSync(paused)), 'the paused run went on');
    expect((await game.storedHighScore()) === null, 'the run ended during the pause');
    await press(game);
    const stored = await game.waitForStored('the resumed run to end', () => true);
    const score = stored.bytes.reduce((sum, byte, i) => sum + byte * 256 ** i, 0);
    await game.waitForScreen('resumed', paused, String(ticksWithin(held)), Shot, String(score));
  });
}

test('A and F1 turn the about pages, and clicks lead back to the title', async (game) => {
  const steps = [
    [() => game.tapKey('a'), 'about1'],
    [() => game.tapKey('F1'), 'about2'],
    [() => game.tapKey('a'), 'about1'],
    [() => game.click(60), 'about2'],
    [() => game.click(60), 'title'],
  ];
  for (const [input, screen] of steps) {
    await input();
    await game.waitForScreen(screen);
  }
});

test('the high score outlasts a reload, and R and F3 write four zero bytes', async (game) => {
  const first = await playRun(game, 0);
  await game.reload();
  const afterReload = await game.storedHighScore();
  expect(afterReload && sameBytes(afterReload.bytes, bytesOf(first)),
    `after the reload the stored high score is ${JSON.stringify(afterReload)}, not ${first}`);
  // The game-over screen shows the high score the game read after the reload.
  const second = await playRun(game, first);
  let stored = await game.waitForStored('the high score after the second run',
    (s) => sameBytes(s.bytes, bytesOf(Math.max(first, second))));
  for (const key of ['r', 'F3']) {
    const before = stored.stamp;
    await game.tapKey(key);
    stored = await game.waitForStored(`${key} to store four zero bytes`,
      (s) => s.stamp !== before && sameBytes(s.bytes, [0, 0, 0, 0]));
  }
  await game.reload();
  const reset = await game.storedHighScore();
  expect(reset && sameBytes(reset.bytes, [0, 0, 0, 0]), 'the reset did not outlast a reload');
  await playRun(game, 0);
});

test('while the canvas has the focus the browser does not act on the game keys', async (game) => {
  const keys = [' ', 'F1', 'F2', 'F3', 'a', 'p', 'r', 'm'];
  const pressAll = async () => {
    for (const key of keys) {
      await game.tapKey(key === ' ' ? 'Space' : key);
    }
  };
  await pressAll();
  await game.page.evaluate(() => document.getElementById('canvas').blur());
  await pressAll();
  const seen = (await game.seen()).keys;
  expect(seen.length === 4 * keys.length, `${seen.length} key events were seen`);
  seen.forEach((event, i) => {
    const focused = i < 2 * keys.length;
    expect(event.prevented === focused,
      `${event.type} of "${event.key}" ${event.prevented ? 'was' : 'was not'} kept from the browser ` +
      `with the canvas ${focused ? '' : 'not '}focused`);
  });
});

test('Escape ends the game, the page says so and starts it again', async (game) => {
  await game.tapKey('Escape');
  await waitFor('the page to say the game ended', () =>
    game.page.evaluate(() => !document.getElementById('ended').hidden));
  expect((await game.cursor()) !== 'none', 'the pointer stays hidden after the end');
  await game.page.click('#again');
  await game.waitForScreen('title');
  await playRun(game, 0);
});

// The loudest sample the game may make: -6 dBFS.
const LoudestSample = 10 ** (-6 / 20);

test('no audio context exists before the first gesture; after it the run is heard, quietly',
  async (game) => {
    await sleep(300);
    expect((await game.audio()).contexts === 0, 'an audio context was made before any gesture');
    await playRun(game, 0);
    await game.waitForSound('the run to be heard');
    const { contexts, blocks } = await game.audio();
    expect(contexts === 1, `${contexts} audio contexts were made`);
    const peak = Math.max(...blocks.map((b) => b.peak));
    expect(peak <= LoudestSample && peak >= 10 ** (-18 / 20), `the loudest sample is ${peak}`);
    const warned = game.log.filter((line) => /AudioContext|autoplay/i.test(line));
    expect(warned.length === 0, `the browser warned: ${warned.join('; ')}`);
  });

test('M and the Sound control turn sound off and on, kept with the score; M and P silence at once',
  async (game) => {
    const storedSound = (what, byte) =>
      waitFor(what, async () => {
        const stored = await game.storedFile('sound.dat');
        return stored && sameBytes(stored.bytes, [byte]);
      });
    const holdOnCanvas = async () => {
      const centre = await game.canvasCentre();
      await game.page.mouse.move(centre.x, centre.y);
      await game.page.mouse.down();
    };
    // The first click opens the sound; the game-over screen's click leads to the title.
    const first = await playRun(game, 0);
    await game.click(50);
    await game.waitForScreen('title');
    // Held: the engine hums, until M.
    await holdOnCanvas();
    await game.waitForSound('the engine to hum', await game.audioTime());
    await game.tapKey('m');
    await game.expectSilentAfter(await game.audioTime(), 'after M');
    await game.page.mouse.up();
    await storedSound('M to store sound.dat as 0', 0);
    expect((await game.soundControlPressed()) === 'false', 'the Sound control does not show sound off');
    await game.waitForScreen('gameover', String(ticksWithin(5000)), String(first));

    // The control turns it on again; held once more, the engine hums until P.
    await game.page.click('#sound');
    await storedSound('the Sound control to store sound.dat as 1', 1);
    expect((await game.soundControlPressed()) === 'true', 'the Sound control does not show sound on');
    await game.click(50);
    await game.waitForScreen('title');
    await holdOnCanvas();
    await game.waitForSound('the engine to hum again', await game.audioTime());
    await game.tapKey('p');
    await game.expectSilentAfter(await game.audioTime(), 'after P');
    await game.page.mouse.up();

    // Off by the control, the resumed run and its crash are silent.
    await game.page.click('#sound');
    await storedSound('the Sound control to store sound.dat as 0', 0);
    const off = await game.audioTime();
    await game.click(50);
    await game.expectSilentAfter(off, 'with the Sound control off', 2500);
  });

test('a hidden page is silent within 0.1 s', async (game) => {
  await playRun(game, 0);
  await game.click(50);
  await game.waitForScreen('title');
  const centre = await game.canvasCentre();
  await game.page.mouse.move(centre.x, centre.y);
  await game.page.mouse.down();
  await game.waitForSound('the engine to hum', await game.audioTime());
  await game.page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await game.expectSilentAfter(await game.audioTime(), 'on the hidden page');
  await game.page.mouse.up();
});

// ---- Running them ---------------------------------------------------------

const { server, origin } = await startServer();
let failures = 0;
const requests = [];
try {
  const browser = await launchBrowser();
  try {
    for (const { name, body } of tests) {
      const context = await browser.createBrowserContext();
      const game = new GamePage(context, origin, requests);
      const started = Date.now();
      try {
        await game.open();
        await body(game);
        console.log(`ok    ${name} (${Date.now() - started} ms)`);
      } catch (error) {
        failures += 1;
        console.log(`FAIL  ${name}: ${error.message}`);
        for (const line of game.log) {
          console.log(`      ${line}`);
        }
        console.log(`      pictures in ${work}`);
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  const foreign = requests.filter((url) => !SiteFiles.some((file) => url === origin + file));
  if (foreign.length > 0) {
    failures += 1;
    console.log(`FAIL  the page fetched only its own files: it also fetched ${foreign.join(', ')}`);
  } else {
    console.log(`ok    the page fetched only its own files (${requests.length} requests)`);
  }
} finally {
  server.kill();
}
for (const figure of figures) {
  console.log(`      ${figure}`);
}
if (failures === 0) {
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'All browser tests passed' : `${failures} browser tests failed`);
process.exit(failures === 0 ? 0 : 1);

// Today's tunnel in the page served by wyrmbore-server, in headless Chromium:
// the page finds the API, plays the day's tunnel, asks the name once and
// submits, shows the board, and watches a run from it and from the server's
// board page. Served as plain files, the page shows none of it and asks the
// server for nothing.
//   node daily_board_test.mjs --server build/src/server/wyrmbore-server
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build-web');
const serverBinary = process.argv[process.argv.indexOf('--server') + 1];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wyrmbore-daily-'));
const Soon = 15000;
let failures = 0;

function expect(condition, message) {
  if (!condition) {
    throw new Error(message);
  }
}

async function waitFor(what, condition, timeout = Soon) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) {
      return value;
    }
    if (Date.now() > until) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function startServer() {
  const child = spawn(serverBinary, ['--listen', '127.0.0.1:0', '--data', path.join(work, 'data'),
    '--site', site, '--submit-rate', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(output);
      if (found) {
        resolve({ child, origin: found[1] });
      }
    });
    child.on('exit', (status) => reject(new Error(`the server ended with ${status}: ${output}`)));
  });
}

// The page's files as a plain static host gives them, noting every request.
function startPlainHost(requests) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.json': 'application/json', '.png': 'image/png' };
  const host = http.createServer((request, response) => {
    requests.push(request.url);
    const file = path.join(site, decodeURIComponent(request.url.split('?')[0]).replace(/\/$/, '/index.html'));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => host.listen(0, '127.0.0.1', () =>
    resolve({ host, origin: `http://127.0.0.1:${host.address().port}` })));
}

function launchBrowser() {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic'];
  if (process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({ executablePath: chromium, headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')) });
}

// Opens the page and waits for the game to run; the page's wyrmbore_watch
// calls are noted in window.watched.
async function openGame(context, url) {
  const page = await context.newPage();
  await page.setViewport({ width: 900, height: 700 });
  await page.evaluateOnNewDocument(() => {
    window.watched = [];
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get: () => module,
      set: (value) => {
        module = value;
      },
    });
    const spy = setInterval(() => {
      if (module && module.ccall && !module.ccall.spied) {
        const ccall = module.ccall;
        module.ccall = function (name, returns, types, args) {
          if (name === 'wyrmbore_watch') {
            window.watched.push({ name: args[0], bytes: Array.from(args[1]) });
          }
          return ccall.apply(this, arguments);
        };
        module.ccall.spied = true;
        clearInterval(spy);
      }
    }, 10);
  });
  await page.goto(url);
  await waitFor('the game to start', () => page.evaluate(() => window.Wyrmbore && Wyrmbore.running));
  return page;
}

async function canvasPicture(page) {
  return page.evaluate(() => document.getElementById('canvas').toDataURL());
}

async function endOfDailyRun(page) {
  await page.click('#daily-play');
  // Nothing held: the worm falls and the run ends by itself within seconds.
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('the served page plays today\'s tunnel, asks the name once, submits and shows the board',
  async ({ context, origin }) => {
    const daily = await (await fetch(`${origin}/api/daily`)).json();
    const page = await openGame(context, `${origin}/`);
    await waitFor('the Today\'s tunnel control', () => page.$('#daily-play:not([hidden])'));
    const title = await page.$eval('#daily-title', (e) => e.textContent);
    expect(title.includes(daily.day), `the board's title "${title}" names no ${daily.day}`);

    await endOfDailyRun(page);
    await waitFor('the name to be asked', () => page.$('#daily-name[open]'));
    await page.type('#daily-name-input', '  Tester ');
    await page.click('#daily-name-send');
    const status = await waitFor('the submission\'s answer', async () => {
      const text = await page.$eval('#daily-status', (e) => e.textContent);
      return /place 1\./.test(text) && text;
    });
    expect(status.startsWith('Tester: '), `the status reads "${status}"`);
    const top = await (await fetch(`${origin}/api/top`)).json();
    expect(top.runs.length === 1 && top.runs[0].name === 'Tester', `the board holds ${JSON.stringify(top.runs)}`);
    const record = new Uint8Array(await (await fetch(`${origin}/api/runs/${top.runs[0].id}`)).arrayBuffer());
    expect(record[8] === 1 && new DataView(record.buffer).getUint32(12, true) === daily.seed,
      'the stored run is not of the day\'s generator and seed');
    await waitFor('the board in the page', async () =>
      (await page.$$eval('#daily-board li', (items) => items.map((i) => i.textContent))).some((t) => t.includes('Tester')));

    // The name is kept: the next run of the day goes without asking.
    await waitFor('the game-over screen to take a click', () => page.evaluate(() => true), 100);
    await endOfDailyRun(page);
    await waitFor('the second answer', async () =>
      /stands|place/.test(await page.$eval('#daily-status', (e) => e.textContent)) &&
      (await page.$eval('#daily-status', (e) => e.textContent)) !== status);
    expect(!(await page.$('#daily-name[open]')), 'the name was asked again');
  });

test('Watch plays a run of the board in the page', async ({ context, origin }) => {
  const top = await (await fetch(`${origin}/api/top`)).json();
  expect(top.runs.length > 0, 'the board is empty');
  const record = Array.from(new Uint8Array(await (await fetch(`${origin}/api/runs/${top.runs[0].id}`)).arrayBuffer()));
  const page = await openGame(context, `${origin}/`);
  await waitFor('the board\'s Watch', () => page.$('.daily-watch'));
  const before = await canvasPicture(page);
  await page.click('.daily-watch');
  const watched = await waitFor('the run to be handed to the game', () => page.evaluate(() => window.watched[0]));
  expect(watched.name === top.runs[0].name, `watched under the name ${watched.name}`);
  expect(JSON.stringify(watched.bytes) === JSON.stringify(record), 'the game watched other bytes than the stored run');
  await waitFor('the replay to move the picture', async () => (await canvasPicture(page)) !== before);
});

test('the server\'s board page links each run into the page, which plays it', async ({ context, origin }) => {
  const page = await context.newPage();
  await page.goto(`${origin}/board`);
  const link = await page.$eval('a[href*="#run="]', (a) => a.href);
  expect(link.startsWith(`${origin}/#run=`), `the board links to ${link}`);
  const game = await openGame(context, link);
  const before = await canvasPicture(game);
  await waitFor('the linked run to play', async () => (await canvasPicture(game)) !== before);
});

test('served as plain files the page shows no board and asks for no API', async ({ context }) => {
  const requests = [];
  const { host, origin } = await startPlainHost(requests);
  try {
    const page = await openGame(context, `${origin}/`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(!(await page.$('#daily-play')) && !(await page.$('#daily')), 'the plain page shows the board');
    const asked = requests.filter((url) => url.includes('api/'));
    expect(asked.length === 0, `the plain page asked for ${asked.join(', ')}`);
  } finally {
    host.close();
  }
});

const { child, origin } = await startServer();
const browser = await launchBrowser();
try {
  for (const { name, body } of tests) {
    const context = await browser.createBrowserContext();
    try {
      await body({ context, origin });
      console.log(`ok    ${name}`);
    } catch (error) {
      failures += 1;
      console.log(`FAIL  ${name}: ${error.message}`);
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  child.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);

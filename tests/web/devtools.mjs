// Chromium driven through its DevTools protocol over a pipe, with the few
// page calls the browser tests and benchmarks use, and a PNG reader: node's
// own modules only, so the tests need nothing from a package registry.
import { spawn } from 'node:child_process';
import zlib from 'node:zlib';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

class Connection {
  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = new Set();
    this.buffered = '';
    child.stdio[4].setEncoding('utf8');
    child.stdio[4].on('data', chunk => this.receive(chunk));
    child.on('exit', () => {
      for (const { reject } of this.waiting.values()) reject(new Error('the browser ended'));
      this.waiting.clear();
    });
  }

  receive(chunk) {
    this.buffered += chunk;
    let end;
    while ((end = this.buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(this.buffered.slice(0, end));
      this.buffered = this.buffered.slice(end + 1);
      if (message.id !== undefined) {
        const call = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (!call) continue;
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = 120000) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.waiting.set(id, {
        method,
        resolve: value => { clearTimeout(timer); resolve(value); },
        reject: error => { clearTimeout(timer); reject(error); },
      });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }
}

function argsText(args) {
  return (args || []).map(a => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
}

// A call of fn(...args) in the page, as source text.
function callSource(fn, args) {
  return `(${fn.toString()})(...${JSON.stringify(args)})`;
}

class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.handlers = { console: [], pageerror: [], request: [], requestfailed: [] };
    this.requestUrls = new Map();
    this.loadWaiters = [];
    this.keyboard = { press: key => this.pressKey(key) };
    this.mouse = { click: (x, y) => this.clickAt(x, y) };
    browser.connection.listeners.add(message => {
      if (message.sessionId === this.sessionId) this.event(message.method, message.params);
    });
  }

  emit(name, value) {
    for (const handler of this.handlers[name]) handler(value);
  }

  event(method, params) {
    if (method === 'Page.loadEventFired') {
      for (const resolve of this.loadWaiters.splice(0)) resolve();
    } else if (method === 'Runtime.consoleAPICalled') {
      this.emit('console', { type: () => params.type, text: () => argsText(params.args) });
    } else if (method === 'Log.entryAdded') {
      this.emit('console', { type: () => params.entry.level, text: () => params.entry.text });
    } else if (method === 'Runtime.exceptionThrown') {
      const details = params.exceptionDetails;
      this.emit('pageerror', { message: (details.exception && details.exception.description) || details.text });
    } else if (method === 'Network.requestWillBeSent') {
      this.requestUrls.set(params.requestId, params.request.url);
      this.emit('request', { url: () => params.request.url });
    } else if (method === 'Network.loadingFailed') {
      const url = this.requestUrls.get(params.requestId) || '';
      this.emit('requestfailed', { url: () => url, failure: () => ({ errorText: params.errorText }) });
    }
  }

  send(method, params) {
    return this.browser.connection.send(method, params, this.sessionId, this.browser.protocolTimeout);
  }

  async start() {
    await Promise.all(['Page.enable', 'Runtime.enable', 'Network.enable', 'Log.enable'].map(m => this.send(m)));
  }

  on(name, handler) {
    this.handlers[name].push(handler);
  }

  async evaluateOnNewDocument(fn, ...args) {
    await this.send('Page.addScriptToEvaluateOnNewDocument', { source: callSource(fn, args) });
  }

  async setViewport({ width, height }) {
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  }

  async bringToFront() {
    await this.send('Page.bringToFront');
  }

  async goto(url) {
    const loaded = new Promise(resolve => this.loadWaiters.push(resolve));
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
    await loaded;
  }

  async evaluate(fn, ...args) {
    const result = await this.send('Runtime.evaluate',
                                   { expression: callSource(fn, args), returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      throw new Error((details.exception && details.exception.description) || details.text);
    }
    return result.result.value;
  }

  // fn(element) for the first element matching `selector`.
  async $eval(selector, fn, ...args) {
    const result = await this.evaluate((s, source, rest) => {
      const element = document.querySelector(s);
      if (!element) throw new Error(`no element ${s}`);
      return new Function('return ' + source)()(element, ...rest);
    }, selector, fn.toString(), args);
    return result;
  }

  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000, polling = options.polling ?? 100;
    const until = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > until) throw new Error(`waiting for ${fn.toString().slice(0, 80)}: not within ${timeout} ms`);
      await sleep(polling);
    }
  }

  async click(selector) {
    const box = await this.evaluate(s => {
      const element = document.querySelector(s);
      if (!element) return null;
      const r = element.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, selector);
    if (!box) throw new Error(`no element ${selector} to click`);
    await this.clickAt(box.x, box.y);
  }

  async clickAt(x, y) {
    const at = { x, y, button: 'left', clickCount: 1 };
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at });
  }

  async pressKey(key) {
    const keys = { Space: { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ' },
                   Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
                   Escape: { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 } };
    const which = keys[key];
    if (!which) throw new Error(`no key ${key}`);
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', ...which });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...which, text: undefined });
  }

  async close() {
    await this.browser.connection.send('Target.closeTarget', { targetId: this.targetId });
  }
}

class Browser {
  constructor(child, protocolTimeout) {
    this.child = child;
    this.connection = new Connection(child);
    this.protocolTimeout = protocolTimeout;
  }

  process() {
    return this.child;
  }

  async attach(targetId) {
    const { sessionId } = await this.connection.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.start();
    return page;
  }

  async newPage() {
    const { targetId } = await this.connection.send('Target.createTarget', { url: 'about:blank' });
    return this.attach(targetId);
  }

  async pages() {
    const { targetInfos } = await this.connection.send('Target.getTargets');
    return Promise.all(targetInfos.filter(t => t.type === 'page').map(t => this.attach(t.targetId)));
  }

  async close() {
    const ended = new Promise(resolve => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) resolve();
      else this.child.once('exit', resolve);
    });
    this.connection.send('Browser.close', {}, undefined, 10000).catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await ended;
    clearTimeout(timer);
  }
}

// Starts Chromium (executablePath) with `args` and a profile folder of its own.
export async function launch({ executablePath, args = [], userDataDir, protocolTimeout = 120000 }) {
  const child = spawn(executablePath, [...args, '--remote-debugging-pipe', `--user-data-dir=${userDataDir}`,
                                       'about:blank'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const browser = new Browser(child, protocolTimeout);
  await browser.connection.send('Browser.getVersion', {}, undefined, 60000);
  return browser;
}

// An 8-bit, non-interlaced PNG as { width, height, data } with RGBA bytes.
export function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let at = 8, width = 0, height = 0, colourType = 0, palette = null, alpha = null;
  const compressed = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0), height = body.readUInt32BE(4), colourType = body[9];
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files are read');
    } else if (type === 'PLTE') palette = body;
    else if (type === 'tRNS') alpha = body;
    else if (type === 'IDAT') compressed.push(body);
    else if (type === 'IEND') break;
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType} is not read`);
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride), above = y ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? out[x - channels] : 0, up = above ? above[x] : 0;
      const upLeft = above && x >= channels ? above[x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter} is not one of 0-4`);
      out[x] = value & 0xff;
    }
  }
  const data = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const s = i * channels, d = i * 4;
    if (colourType === 0) data.fill(rows[s], d, d + 3), data[d + 3] = 255;
    else if (colourType === 4) data.fill(rows[s], d, d + 3), data[d + 3] = rows[s + 1];
    else if (colourType === 2) rows.copy(data, d, s, s + 3), data[d + 3] = 255;
    else if (colourType === 6) rows.copy(data, d, s, s + 4);
    else {
      const index = rows[s];
      palette.copy(data, d, index * 3, index * 3 + 3);
      data[d + 3] = alpha && index < alpha.length ? alpha[index] : 255;
    }
  }
  return { width, height, data };
}

// SPDX-License-Identifier: MIT
// The page with a real screen reader: Firefox ESR under Xvfb, Orca reading
// it through AT-SPI, speech-dispatcher whose only voice writes what it is
// given to a file. The whole dialogue is typed as X key events (xdotool), so
// that they pass through Orca as a user's keys do, on two fresh loads of the
// page; what Orca said, how often it pruned its queue of events, the AT-SPI
// events each change of the screen cost (atspi.py listen), whether Orca was
// in focus mode each time the program's field was to take keys, and the
// files listed are gathered per step, printed, and checked.
//
// Usage: node screen_reader.test.js [firefox]
//   GUB_SR_N      the second count's N (32767 by default: the count lasts
//                 long enough for its bar to be told in steps)
//   GUB_SR_OUT    a folder to keep the logs and report.json in (else a
//                 temporary one, removed when every check passed)
//   GUB_SR_LOADS  how many fresh loads (2 by default)
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const h = require('./harness');

// The checks of what the page once did wrong: the screen's rows changed
// whole (a flood of events that Orca prunes, losing what matters), the
// welcome lost behind them, the farewell and the status now and then lost
// behind the focus's move to Start again, Orca left in browse mode on the program's
// field, a typed letter told twice, the menu's item not marked, the
// browser's question to keep the files in the middle of the dialogue, the
// desktop's shade in what is read, Save and Delete without the file's name.
// On: the page does these right.
const SCREEN_READER_FIXES = true;

const N = process.env.GUB_SR_N || '32767';
const PYTHON = '/usr/bin/python3';
const ATSPI = path.join(__dirname, 'atspi.py');
const BUS_LAUNCHER = ['/usr/libexec/at-spi-bus-launcher', '/usr/lib/at-spi2-core/at-spi-bus-launcher'].find((p) =>
  fs.existsSync(p),
);

// ---- What is needed --------------------------------------------------------

function have(cmd) {
  try {
    childProcess.execFileSync('sh', ['-c', 'command -v "$0"', cmd], { stdio: 'ignore' });
    return true;
  } catch (e) {
    return false;
  }
}

function missing() {
  if ((process.argv[2] || 'firefox') !== 'firefox') return 'the screen reader is tried in Firefox only';
  if (!fs.existsSync(path.join(h.SITE, 'gub.wasm'))) return 'the site is not built (make web)';
  const firefox = [process.env.GUB_FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'].find(
    (p) => p && fs.existsSync(p),
  );
  if (!firefox) return 'Firefox is not installed (apt-get install firefox-esr)';
  for (const [cmd, pkg] of [
    ['Xvfb', 'xvfb'],
    ['dbus-daemon', 'dbus-daemon'],
    ['dbus-send', 'dbus-bin'],
    ['xdotool', 'xdotool'],
    ['orca', 'orca'],
    ['speech-dispatcher', 'speech-dispatcher'],
  ])
    if (!have(cmd)) return cmd + ' is not installed (apt-get install ' + pkg + ')';
  if (!BUS_LAUNCHER) return 'the AT-SPI bus launcher is not installed (apt-get install at-spi2-core)';
  try {
    childProcess.execFileSync(PYTHON, ['-c', 'import pyatspi'], { stdio: 'ignore' });
  } catch (e) {
    return 'pyatspi is not installed for ' + PYTHON + ' (apt-get install python3-pyatspi)';
  }
  return { firefox };
}

// ---- The pieces, each in a process group of its own --------------------------

const started = [];

function start(name, cmd, args, env, opts = {}) {
  const out = fs.openSync(path.join(env.GUB_SR_DIR, name + '.log'), 'w');
  const p = childProcess.spawn(cmd, args, { env, detached: true, stdio: opts.stdio || ['ignore', out, out] });
  p.on('error', () => {});
  started.push(p);
  return p;
}

// Ends a piece and what it started, by its process group.
function stop(p) {
  if (p.exitCode !== null || p.signalCode !== null) return;
  try {
    process.kill(-p.pid, 'SIGTERM');
  } catch (e) {}
}

async function until(what, cond, timeout = 60000, every = 100) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await cond();
    if (v) return v;
    if (Date.now() > end) throw new Error('not within ' + timeout / 1000 + ' s: ' + what);
    await h.sleep(every);
  }
}

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    return '';
  }
}
function size(file) {
  try {
    return fs.statSync(file).size;
  } catch (e) {
    return 0;
  }
}

// Xvfb on a display it picks; the session bus; the accessibility bus with
// accessibility switched on; speech-dispatcher with the recording voice;
// Orca; the event listener.
async function desktop(dir) {
  const home = path.join(dir, 'home');
  const run = path.join(home, 'run');
  fs.mkdirSync(path.join(home, '.config', 'speech-dispatcher', 'modules'), { recursive: true });
  fs.mkdirSync(run, { recursive: true, mode: 0o700 });
  const env = Object.assign({}, process.env, {
    HOME: home,
    XDG_RUNTIME_DIR: run,
    GUB_SR_DIR: dir,
    LANG: 'C.UTF-8',
    LC_ALL: 'C.UTF-8',
  });
  for (const k of ['DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'XDG_SESSION_TYPE', 'SPEECHD_ADDRESS']) delete env[k];

  const xvfb = start('xvfb', 'Xvfb', ['-displayfd', '3', '-screen', '0', '1366x768x24', '-nolisten', 'tcp'], env, {
    stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, 'xvfb.log'), 'w'), 'pipe'],
  });
  let display = '';
  xvfb.stdio[3].on('data', (d) => (display += d));
  await until('Xvfb gives its display', () => /\n/.test(display), 30000);
  env.DISPLAY = ':' + display.trim();

  const bus = start('dbus', 'dbus-daemon', ['--session', '--nofork', '--print-address=1'], env, {
    stdio: ['ignore', 'pipe', fs.openSync(path.join(dir, 'dbus.log'), 'w')],
  });
  let address = '';
  bus.stdout.on('data', (d) => (address += d));
  await until('the session bus gives its address', () => /\n/.test(address), 30000);
  env.DBUS_SESSION_BUS_ADDRESS = address.trim();

  start('atspi', BUS_LAUNCHER, ['--launch-immediately'], env);
  await until(
    'accessibility switched on over the bus',
    () => {
      try {
        for (const p of ['IsEnabled', 'ScreenReaderEnabled'])
          childProcess.execFileSync(
            'dbus-send',
            [
              '--session',
              '--print-reply',
              '--dest=org.a11y.Bus',
              '/org/a11y/bus',
              'org.freedesktop.DBus.Properties.Set',
              'string:org.a11y.Status',
              'string:' + p,
              'variant:boolean:true',
            ],
            { env, stdio: 'ignore' },
          );
        return true;
      } catch (e) {
        return false;
      }
    },
    30000,
    250,
  );

  // The voice: each utterance appended to spoken.txt as "LANG| text" (the
  // module quotes the text for the shell in single quotes).
  const spoken = path.join(dir, 'spoken.txt');
  fs.writeFileSync(spoken, '');
  const conf = path.join(home, '.config', 'speech-dispatcher');
  fs.writeFileSync(
    path.join(conf, 'speechd.conf'),
    [
      'LogLevel 3',
      'LogDir "' + path.join(dir, 'spd') + '"',
      'AudioOutputMethod "alsa"',
      'SymbolsPreproc "char"',
      'SymbolsPreprocFile "symbols.dic"',
      'SymbolsPreprocFile "orca.dic"',
      'SymbolsPreprocFile "orca-chars.dic"',
      'AddModule "tofile" "sd_generic" "tofile.conf"',
      'DefaultModule tofile',
      'Include "/etc/speech-dispatcher/clients/*.conf"',
      '',
    ].join('\n'),
  );
  fs.writeFileSync(
    path.join(conf, 'modules', 'tofile.conf'),
    [
      "GenericExecuteSynth \"printf %s \\'$LANGUAGE| $DATA\\' >> " + spoken + '; echo >> ' + spoken + '"',
      'GenericCmdDependency "printf"',
      'AddVoice "en" "MALE1" "en"',
      'AddVoice "ru" "MALE1" "ru"',
      'DefaultVoice "en"',
      'GenericLanguage "en" "en" "utf-8"',
      'GenericLanguage "ru" "ru" "utf-8"',
      '',
    ].join('\n'),
  );
  fs.writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type null }\n');
  start('speechd', 'speech-dispatcher', ['-s', '-t', '0'], env);
  await until(
    'speech-dispatcher listens',
    () => fs.existsSync(path.join(run, 'speech-dispatcher', 'speechd.sock')),
    30000,
  );

  const debug = path.join(dir, 'orca.debug');
  // Orca's own launcher would kill any other Orca of this user (--replace)
  // or refuse to start beside one: started without it.
  start('orca', PYTHON, [ATSPI, 'orca', path.join(dir, 'orca-prefs'), debug], env);
  await until('Orca says it is on', () => /Screen reader on/.test(read(spoken)), 90000, 250);

  const events = path.join(dir, 'events.jsonl');
  start('listen', PYTHON, [ATSPI, 'listen', events], env);
  await until('the event listener is ready', () => /listening/.test(read(events)), 30000);
  return { env, spoken, debug, events };
}

// ---- The page in Firefox ----------------------------------------------------

function atspiState(env) {
  try {
    return JSON.parse(childProcess.execFileSync(PYTHON, [ATSPI, 'state'], { env, encoding: 'utf8', timeout: 30000 }));
  } catch (e) {
    return { found: false };
  }
}

// The screen's text as it is read (the rows as drawn run together, or a
// line for each window), the frames' and the shade's characters left out,
// blanks run together.
function screenText(s) {
  return ((s && s.screen) || '')
    .split('\n')
    .map((l) =>
      l
        .replace(/[\u2500-\u259f]/g, ' ')
        .replace(/[ \t\u00a0]+/g, ' ')
        .trim(),
    )
    .join('\n');
}

// What the name field holds: the text after the field's title.
function field(s) {
  const m = /Введите имя файла ?(\S*)/.exec(screenText(s));
  return m ? m[1] : null;
}

function xdo(env, ...args) {
  childProcess.execFileSync('xdotool', args, { env, stdio: 'ignore', timeout: 30000 });
}

// Whether Orca is in focus mode (the keys go to the page), as its log last
// said.
function focusMode(file) {
  const all = [...read(file).matchAll(/_inFocusMode(?::| to) (True|False)/g)];
  return all.length ? all[all.length - 1][1] === 'True' : null;
}

// ---- The dialogue -----------------------------------------------------------

const has = (re) => (s) => re.test(screenText(s));
const fieldIs = (t) => (s) => field(s) === t;
// The digits typed so far, after the prompt for N.
const digitsAre = (t) => (s) => new RegExp('Введите N \\(от 1 до 32767\\) и Enter: ' + t + '( |$)').test(screenText(s));

// The steps of one load: the keys, the screen they lead to, what is to be
// said then (on: checked now; fix: checked once SCREEN_READER_FIXES is on),
// and whether the keys are typed into the program's field (Orca must be in
// focus mode).
function steps(name1, name2) {
  const menu = /Посчитать еще раз/;
  const s = [
    { step: 'load', keys: [], screen: has(/Добро пожаловать/), fix: [/Добро пожаловать|Версия 1\.3/] },
    { step: 'welcome: Space', keys: ['space'], screen: fieldIs(''), on: [/Введите имя файла/], typing: true },
  ];
  // rubOut: the letter after which Backspace takes it away again.
  const typeName = (name, rubOut) => {
    let sofar = '';
    for (let i = 0; i < name.length; ++i) {
      sofar += name[i];
      s.push({ step: 'type ' + name[i], keys: [name[i]], screen: fieldIs(sofar), letter: name[i], typing: true });
      if (i === rubOut) {
        sofar = sofar.slice(0, -1);
        s.push({ step: 'Backspace', keys: ['BackSpace'], screen: fieldIs(sofar), typing: true });
      }
    }
  };
  // The first name typed with a letter too many, rubbed out.
  typeName(name1.slice(0, 1) + 'b' + name1.slice(1), 1);
  s.push({
    step: 'name: Enter',
    keys: ['Return'],
    screen: has(/Введите N/),
    on: [/Введите N/],
    never: [/persistent storage/],
    typing: true,
  });
  s.push({ step: 'type 5', keys: ['5'], screen: digitsAre('5'), letter: '5', typing: true });
  s.push({ step: 'N: Enter', keys: ['Return'], screen: has(/Примерный объем/), on: [/Примерный объем/] });
  s.push({
    step: 'note: Space',
    keys: ['space'],
    screen: has(menu),
    on: [menu],
    fix: [/ДА.*(selected|checked|1 of 2)|(selected|checked).*ДА/i],
    marked: 'ДА',
  });
  s.push({ step: 'menu: Down', keys: ['Down'], screen: has(menu), on: [/НЕТ/], marked: 'НЕТ' });
  s.push({ step: 'menu: Up', keys: ['Up'], screen: has(menu), on: [/ДА/], marked: 'ДА' });
  s.push({
    step: 'menu: Enter on ДА',
    keys: ['Return'],
    screen: fieldIs(''),
    on: [/Введите имя файла/],
    never: [/(^| \/ )ДА( \/ |$)/],
    typing: true,
  });
  typeName(name2, -1);
  s.push({ step: 'name: Enter', keys: ['Return'], screen: has(/Введите N/), on: [/Введите N/], typing: true });
  for (let i = 1; i <= N.length; ++i)
    s.push({
      step: 'type ' + N[i - 1],
      keys: [N[i - 1]],
      screen: digitsAre(N.slice(0, i)),
      letter: N[i - 1],
      typing: true,
    });
  s.push({ step: 'N: Enter', keys: ['Return'], screen: has(/Примерный объем/), on: [/Примерный объем/] });
  // The bar told in tenths (the recording voice drops the "%").
  s.push({
    step: 'note: Space (the count)',
    keys: ['space'],
    screen: has(menu),
    on: [/Процесс/, /\b[1-9]0\b/, menu],
    wait: 600000,
  });
  s.push({ step: 'menu: Down', keys: ['Down'], screen: has(menu), on: [/НЕТ/], marked: 'НЕТ' });
  // The farewell and the status: now and then lost behind the focus's move
  // to Start again.
  s.push({
    step: 'menu: Enter on НЕТ',
    keys: ['Return'],
    screen: has(/До свидания/),
    fix: [/До свидания/, /ended normally \(status 0\)/],
    never: [/(^| \/ )НЕТ( \/ |$)/],
  });
  return s;
}

// The events of the listener's log from byte `from`, as objects.
function eventsFrom(file, from) {
  const fd = fs.openSync(file, 'r');
  const n = size(file) - from;
  const buf = Buffer.alloc(Math.max(0, n));
  fs.readSync(fd, buf, 0, buf.length, from);
  fs.closeSync(fd);
  return buf
    .toString('utf8')
    .split('\n')
    .filter((l) => l.startsWith('{'))
    .map((l) => {
      try {
        return JSON.parse(l);
      } catch (e) {
        return null;
      }
    })
    .filter((e) => e);
}

function textFrom(file, from) {
  try {
    return fs.readFileSync(file).subarray(from).toString('utf8');
  } catch (e) {
    return '';
  }
}

// Waits until nothing has been said and the screen has sent no event for a
// while (the panel's list of files is looked at twice a second while a
// file is open: its events go on).
async function settle(d, timeout = 90000) {
  const from = size(d.events);
  const now = () => [
    size(d.spoken),
    eventsFrom(d.events, from).filter((e) => ['screen-text', 'screen-read', 'said'].includes(e.place)).length,
  ];
  let last = now(),
    quietSince = Date.now();
  await until(
    'Orca settles',
    () => {
      const v = now();
      if (v.some((x, i) => x !== last[i])) {
        last = v;
        quietSince = Date.now();
      }
      return Date.now() - quietSince >= 3000;
    },
    timeout,
    200,
  );
}

// One fresh load of the page in a new profile, the whole dialogue; returns
// the record of each step.
async function load(d, firefox, url, nth, names) {
  const prof = fs.mkdtempSync(path.join(d.env.GUB_SR_DIR, 'profile-'));
  fs.writeFileSync(
    path.join(prof, 'user.js'),
    [
      ['browser.shell.checkDefaultBrowser', false],
      ['browser.aboutwelcome.enabled', false],
      ['datareporting.policy.dataSubmissionEnabled', false],
      ['toolkit.telemetry.reportingpolicy.firstRun', false],
      ['browser.startup.homepage_override.mstone', '"ignore"'],
      ['accessibility.force_disabled', 0],
      ['browser.startup.page', 0],
      ['browser.startup.firstrunSkipsHomepage', true],
      ['browser.newtabpage.enabled', false],
      ['browser.newtab.preload', false],
      ['browser.tabs.warnOnClose', false],
    ]
      .map(([k, v]) => 'user_pref("' + k + '", ' + v + ');')
      .join('\n') + '\n',
  );
  const env = Object.assign({}, d.env, { GNOME_ACCESSIBILITY: '1' });
  const record = [];
  const marks = { spoken: size(d.spoken), debug: size(d.debug), events: size(d.events) };
  const ff = start(
    'firefox-' + nth,
    firefox,
    ['--no-remote', '--new-instance', '--profile', prof, '--width', '1366', '--height', '768', url],
    env,
  );
  try {
    // The window focused as soon as it shows, before the page is read.
    const win = await until(
      'the Firefox window',
      () => {
        try {
          return childProcess
            .execFileSync('xdotool', ['search', '--name', 'Mozilla Firefox'], { env, encoding: 'utf8' })
            .trim()
            .split('\n')
            .pop();
        } catch (e) {
          return '';
        }
      },
      120000,
      250,
    );
    try {
      xdo(env, 'windowfocus', win);
    } catch (e) {}
    for (const st of steps(...names)) {
      const r = { step: st.step, keys: st.keys };
      if (st.typing) r.focusMode = focusMode(d.debug);
      // Orca in browse mode on the program's field: the keys would be its
      // own. The Orca command that brings focus mode back, noted.
      if (st.typing && r.focusMode === false) {
        r.orcaCommand = 'Insert+a';
        xdo(env, 'key', 'Insert+a');
        await until('Orca back in focus mode', () => focusMode(d.debug) === true, 20000).catch(() => {});
      }
      const at = st.keys.length ? { spoken: size(d.spoken), debug: size(d.debug), events: size(d.events) } : marks;
      for (const k of st.keys) xdo(env, 'key', k);
      let s = null;
      if (st.screen) {
        try {
          s = await until(
            st.step + ': the screen',
            () => {
              const v = atspiState(env);
              return v.found && st.screen(v) ? v : null;
            },
            st.wait || 60000,
            200,
          );
        } catch (e) {
          r.error = e.message + '\n' + screenText(atspiState(env));
        }
      }
      const want = (st.on || []).concat(SCREEN_READER_FIXES ? st.fix || [] : []);
      await until('said', () => want.every((re) => re.test(textFrom(d.spoken, at.spoken))), 30000, 200).catch(() => {});
      await settle(d);
      r.said = textFrom(d.spoken, at.spoken)
        .split('\n')
        .filter((l) => l)
        .map((l) => l.replace(/^[a-z]*\| ?/, ''));
      const ev = eventsFrom(d.events, at.events);
      r.events = ev.length;
      // The screen's text: the rows as drawn, or the windows as read.
      r.screenEvents = ev.filter((e) => e.place === 'screen-text' || e.place === 'screen-read').length;
      r.prunes = (textFrom(d.debug, at.debug).match(/Pruning event queue/g) || []).length;
      // The tree once the change has been told (the screen's state may have
      // been seen before the bar's move reached the tree).
      if (st.marked || st.step.startsWith('menu') || st.step === 'load') s = atspiState(env);
      if (s) {
        r.marked = s.marked;
        r.focused = s.focused;
        r.buttons = s.buttons;
        r.shade = /░{10}/.test(s.screen || '');
      }
      r.st = st;
      record.push(r);
    }
    const end = atspiState(env);
    record.push({
      step: 'the end',
      ending: end.ending,
      files: end.files,
      buttons: end.buttons,
      focused: end.focused,
      st: {},
    });
  } finally {
    stop(ff);
    await until('Firefox gone', () => ff.exitCode !== null || ff.signalCode !== null, 30000).catch(() => {});
  }
  return record;
}

// ---- The checks -------------------------------------------------------------

function checks(record, names) {
  const out = []; // {on, what (the step, the check), ok, detail}
  const add = (on, what, ok, detail = '') => out.push({ on, what, ok, detail });
  for (const r of record) {
    const st = r.st;
    const said = (r.said || []).join(' / ');
    const at = (what) => [r.step, what];
    if (r.error) add(true, at('the screen reached'), false, r.error);
    for (const re of st.on || []) add(true, at(re + ' said'), re.test(said), said);
    for (const re of st.fix || []) add(false, at(re + ' said'), re.test(said), said);
    for (const re of st.never || []) add(false, at(re + ' not said'), !re.test(said), said);
    if (st.letter) {
      const times = (r.said || []).filter((l) => l.trim() === st.letter).length;
      add(false, at('a typed character said once'), times === 1, said);
    }
    if (st.typing)
      add(false, at("Orca in focus mode on the program's field"), r.focusMode === true, 'focus mode: ' + r.focusMode);
    if (st.marked)
      add(
        false,
        at('the selected item marked'),
        (r.marked || []).some((m) => m.name.includes(st.marked)),
        JSON.stringify(r.marked),
      );
    if (typeof r.shade === 'boolean') add(false, at('no row of shade in what is read'), !r.shade);
    if (typeof r.prunes === 'number')
      add(false, at('Orca never pruned its queue'), r.prunes === 0, r.prunes + ' prunes');
    // A new window in a handful of events, not a hundred.
    if (st.screen && typeof r.screenEvents === 'number' && r.step !== 'load')
      add(
        false,
        at('a handful of events for the change'),
        r.screenEvents <= 20,
        r.screenEvents + " events of the screen's text",
      );
  }
  const end = record[record.length - 1];
  for (const n of names)
    add(true, ['the end', 'the file listed as ' + n], (end.files || []).includes(n), JSON.stringify(end.files));
  add(
    false,
    ['the end', 'Save and Delete named with their file'],
    names.every((n) => (end.buttons || []).includes('Save ' + n)),
    JSON.stringify(end.buttons),
  );
  return out;
}

function report(record, nth) {
  console.log('--- load ' + nth);
  for (const r of record) {
    if (!r.said) {
      console.log(
        r.step +
          ': ending ' +
          JSON.stringify(r.ending) +
          ', files ' +
          JSON.stringify(r.files) +
          ', focus ' +
          JSON.stringify(r.focused),
      );
      continue;
    }
    console.log(
      r.step +
        (r.orcaCommand ? ' [Orca was in browse mode: ' + r.orcaCommand + ']' : '') +
        ': ' +
        r.events +
        ' events (' +
        r.screenEvents +
        ' of the screen), ' +
        r.prunes +
        ' prunes; said: ' +
        r.said.join(' / '),
    );
  }
}

async function main() {
  // Stopped from outside (ctest's timeout): the pieces go too.
  for (const sig of ['SIGTERM', 'SIGINT'])
    process.on(sig, () => {
      for (const p of started.slice().reverse()) stop(p);
      process.exit(1);
    });
  const why = missing();
  if (typeof why === 'string') h.skip(why);
  const keep = process.env.GUB_SR_OUT;
  const dir = keep ? path.resolve(keep) : fs.mkdtempSync(path.join(os.tmpdir(), 'gub-sr-'));
  fs.mkdirSync(dir, { recursive: true });
  const site = await h.serve();
  let failed = 0;
  const all = [];
  try {
    const d = await desktop(dir);
    const loads = [
      ['ac', 'cd'],
      ['ef', 'gh'],
      ['ij', 'kl'],
    ].slice(0, Number(process.env.GUB_SR_LOADS || 2));
    for (let i = 0; i < loads.length; ++i) {
      const record = await load(d, why.firefox, site.url, i + 1, loads[i]);
      report(record, i + 1);
      const c = checks(record, loads[i]);
      all.push({ load: i + 1, record: record.map((r) => Object.assign({}, r, { st: undefined })), checks: c });
      // The checks that are on, one by one; those off, what they would
      // find, in a line for each kind.
      const off = new Map();
      for (const x of c) {
        const on = x.on || SCREEN_READER_FIXES;
        if (!x.ok && on) ++failed;
        if (on)
          console.log(
            (x.ok ? 'ok   ' : 'FAIL ') +
              'load ' +
              (i + 1) +
              ': ' +
              x.what.join(': ') +
              (x.ok ? '' : ' (' + x.detail + ')'),
          );
        else if (!x.ok)
          off.set(
            x.what[1],
            (off.get(x.what[1]) || []).concat([x.what[0] + (x.detail ? ' (' + x.detail.slice(0, 100) + ')' : '')]),
          );
      }
      for (const [what, where] of off)
        console.log('off  load ' + (i + 1) + ': ' + what + ': not so at ' + where.length + ': ' + where.join('; '));
    }
  } catch (e) {
    ++failed;
    console.log('FAIL ' + (e && e.stack ? e.stack : e));
  } finally {
    for (const p of started.slice().reverse()) stop(p);
    site.close();
  }
  fs.writeFileSync(path.join(dir, 'report.json'), JSON.stringify(all, null, 1));
  console.log('the logs: ' + dir);
  if (!failed && !keep) fs.rmSync(dir, { recursive: true, force: true });
  console.log(
    failed
      ? failed + ' checks failed'
      : 'every check that is on passed' + (SCREEN_READER_FIXES ? '' : ' (those off: see SCREEN_READER_FIXES)'),
  );
  process.exit(failed ? 1 : 0);
}

main();

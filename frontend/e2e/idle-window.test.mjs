// The real window under Xvfb, left alone once the page has started: its
// processes (the web process above all) take next to no CPU.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { hasDisplay, hostExe, makeProfile, readText, startHost, stopAll, waitFor } from './lib/host.mjs';

const skip = !hasDisplay || !existsSync(hostExe) ? 'needs the built host and an X display' : false;
after(stopAll);

const TICKS = 100; // clock ticks a second (USER_HZ)

// pid -> [ppid, name, utime + stime in ticks] for every process.
function processes() {
  const out = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const f = stat.slice(close + 2).split(' ');
      out.set(Number(entry), [Number(f[1]), name, Number(f[11]) + Number(f[12])]);
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// CPU ticks of the host's descendants (not the host itself), by pid.
function descendantTicks(root) {
  const all = processes();
  const ticks = new Map();
  for (const [pid, [, name, t]] of all) {
    for (let p = all.get(pid)?.[0], n = 0; p && n < 64; p = all.get(p)?.[0], n++) {
      if (p === root) {
        ticks.set(pid, { name, t });
        break;
      }
    }
  }
  return ticks;
}

test('the idle window takes under a fifth of a core', { skip, timeout: 90000 }, async () => {
  const profile = makeProfile();
  const host = startHost(profile, { args: ['--new-window'] });
  const lines = () => readText(profile.pageLog).split('\n');
  await waitFor(() => lines().includes('FRONTEND_RENDERED_OK') || host.exit, 'FRONTEND_RENDERED_OK', 45000);
  assert.equal(host.exit, null, host.stderr);
  // Start-up work and the first pulses of the mode dot end first.
  await new Promise((r) => setTimeout(r, 8000));
  const before = descendantTicks(host.proc.pid);
  assert.ok([...before.values()].some((p) => /WebKitWeb/.test(p.name)), JSON.stringify([...before.values()]));
  const seconds = 10;
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const afterTicks = descendantTicks(host.proc.pid);
  const used = [];
  for (const [pid, { name, t }] of afterTicks) used.push({ name, share: (t - (before.get(pid)?.t ?? 0)) / TICKS / seconds });
  const total = used.reduce((s, u) => s + u.share, 0);
  assert.ok(total < 0.2, JSON.stringify(used));
});
